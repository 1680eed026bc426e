// clean_elevated: deleting found locations with administrator rights through kestrum-helper.
// The request travels in a new private temporary file, the answer on the helper's standard output.
#include "base/text.hpp"
#include "byte_form/helper_protocol.hpp"
#include "commands/allow_list.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "platform/temp_file.hpp"

namespace kestrum {

inline constexpr const char* kHelperName = "kestrum-helper";

namespace {

// Writes the request into a new temporary file and runs the helper on it; gives the helper's run
// or the call's error text. The file is gone when this returns, on every road, so no answer ever
// goes out while it is still there.
Result<ElevatedRun> run_helper_on(const std::string& request_bytes, CommandContext& context) {
  auto request_file = TempFile::create();
  if (!request_file) return Err("Failed to create temp file: " + request_file.error());
  if (auto written = request_file->write_all(request_bytes); !written) {
    return Err("Failed to write request file: " + written.error());
  }
  request_file->close();

  auto program = context.executable_path();
  if (!program) return Err(program.error());
  const std::filesystem::path folder = program->parent_path();
  if (folder.empty()) return Err(std::string("Could not determine binary directory"));

  auto run = context.run_elevated(folder / kHelperName, path_lossy_text(request_file->path()));
  // The helper normally deleted it already; make sure nothing is left before looking further.
  request_file->remove();
  if (!run) return Err("Elevation failed: " + run.error());
  return run;
}

}  // namespace

void clean_elevated_command(Invocation& call, CommandContext& context) {
  const Args args(call);
  auto paths = args.text_list("paths");
  if (!paths) return call.reject(paths.error());

  // The preserved roots first, as the filter needs them too; the locks are taken one at a time.
  const PathSet preserve_roots =
      context.state.preserve_root_paths.read([](const PathSet& set) { return set; });
  ElevatedCleanRequest request;
  request.paths = context.state.allowed_paths.read(
      [&](const PathSet& set) { return filter_elevated_paths(*paths, set, preserve_roots); });
  // Nothing allowed: no request file, no administrator prompt.
  if (request.paths.empty()) return call.resolve(*serialize_clean_result(CleanResult{}));
  request.preserveRootPaths.assign(preserve_roots.begin(), preserve_roots.end());

  auto bytes = encode_elevated_request(request);
  if (!bytes) return call.reject("Failed to serialize request: " + bytes.error());
  auto run = run_helper_on(*bytes, context);
  if (!run) return call.reject(run.error());
  if (!run->success)
    return call.reject("Helper exited with error: " + utf8_lossy(run->stderr_bytes));

  auto result = decode_clean_result(run->stdout_bytes);
  if (!result) return call.reject("Failed to parse helper response: " + result.error());
  auto text = serialize_clean_result(*result);
  if (!text) return call.reject(text.error());
  call.resolve(std::move(*text));
}

}  // namespace kestrum
