#include "helper/run_helper.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "byte_form/helper_protocol.hpp"
#include "helper/path_checks.hpp"
#include "platform/file_io.hpp"
#include "strategies/cleanup_strategy.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

// An answer for a failure that belongs to no file.
CleanResult single_failure(fs::path pseudo_path, std::string message) {
  CleanResult answer;
  answer.failed.emplace_back(std::move(pseudo_path), std::move(message));
  return answer;
}

CleanResult handle_managed_request(const ManagedCleanRequest& request) {
  const std::string pseudo_path = managed_pseudo_path(request.strategy);
  const auto strategy = get_strategy(request.strategy);
  if (!strategy) return single_failure(pseudo_path, "Unknown strategy: " + request.strategy);
  auto result = strategy->execute(request.options);
  if (!result) return single_failure(pseudo_path, result.error().display());
  return std::move(*result);
}

Result<std::string> read_request_bytes(int argc, const char* const argv[]) {
  if (argc < 2) {
    auto bytes = read_standard_input();
    if (!bytes) return Err("Failed to read stdin: " + bytes.error().text());
    return std::move(*bytes);
  }
  const fs::path request_file(argv[1]);
  // Only a regular file: a FIFO would keep the helper waiting for ever and a device such as
  // /dev/zero would fill memory, both with administrator rights; and neither must be deleted.
  auto bytes = read_regular_file(request_file);
  if (!bytes) return Err("Failed to read request file: " + bytes.error().text());
  // The request is in memory: the file goes now, whatever it holds. If it cannot be deleted, the
  // main program removes it after the run, so this run goes on regardless.
  (void)remove_file(request_file);
  return std::move(*bytes);
}

void write_answer(const CleanResult& answer) {
  // An answer that cannot be encoded leaves standard output empty, which the main program reads
  // as an unreadable answer. A failed write cannot be reported anywhere else, so it is dropped.
  auto bytes = encode_clean_result(answer);
  (void)write_standard_output(bytes ? std::string_view(*bytes) : std::string_view());
}

// Read as a tagged request first, then as a bare elevated request; unreadable both ways, the
// answer is the single failure ("stdin", "Failed to parse request"), whatever the source was.
CleanResult answer_request(std::string_view bytes) {
  if (auto request = decode_request(bytes)) {
    if (const auto* elevated = std::get_if<ElevatedCleanRequest>(&request->value)) {
      return handle_elevated_request(*elevated);
    }
    return handle_managed_request(std::get<ManagedCleanRequest>(request->value));
  }
  if (auto request = decode_elevated_request(bytes)) return handle_elevated_request(*request);
  return single_failure("stdin", "Failed to parse request");
}

}  // namespace

HelperExit run_helper(int argc, const char* const argv[]) {
  auto bytes = read_request_bytes(argc, argv);
  if (!bytes) {
    write_answer(single_failure("input", bytes.error()));
    return HelperExit::RequestUnreadable;
  }
  write_answer(answer_request(*bytes));
  return HelperExit::Answered;
}

}  // namespace kestrum
