// kestrum-bridge: the native commands without a window, for tests and tools. Requests come on
// standard input, one JSON object a line; answers and channel messages go to standard output,
// one line each (see commands/wire_request.hpp). Log records go to standard error.
//
//   kestrum-bridge [--resources DIR]
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "commands/wire_session.hpp"
#include "platform/app_paths.hpp"
#include "platform/platform_name.hpp"

namespace {

struct Options {
  std::optional<std::filesystem::path> resources;
};

kestrum::Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resources" && i + 1 < argc) {
      options.resources = argv[++i];
    } else {
      return kestrum::Err("usage: kestrum-bridge [--resources DIR]");
    }
  }
  return options;
}

// Every record, whatever its target, goes to standard error; standard output is the wire's.
void install_logging() {
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("kestrum", sink));
  spdlog::register_logger(std::make_shared<spdlog::logger>("kestrum::strategies::docker", sink));
  spdlog::set_level(spdlog::level::info);
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  install_logging();

  kestrum::AppState state;
  kestrum::TaskRuntime runtime(kestrum::TaskRuntime::default_workers());
  kestrum::CommandContext context{
      state,
      runtime,
      std::string(kestrum::platform_name()),
      [resources = options->resources]() -> kestrum::Result<std::filesystem::path> {
        if (resources) return *resources;
        auto program = kestrum::current_executable_path();
        if (!program) return program;
        return program->parent_path();
      },
      kestrum::current_executable_path,
      kestrum::run_elevated,
  };

  std::mutex stdout_mutex;
  kestrum::WireSession session(context, [&stdout_mutex](const std::string& line) {
    std::lock_guard lock(stdout_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    session.handle_line(line);
  }
  session.finish();
  return 0;
}
