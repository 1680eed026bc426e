#include "shell/plugins/log_setup.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "shell/plugins/log_file.hpp"
#include "strategies/docker_detail.hpp"

namespace kestrum::shell {
namespace {

// Date, time (UTC), level, target, message as one line (%*, below); the level is coloured on a
// terminal.
constexpr const char* kRecordPattern = "[%Y-%m-%d %H:%M:%S.%eZ] [%^%l%$] [%n] %*";

// The message with its control characters escaped: text from outside (the page's records, paths,
// addresses) can neither begin a line that reads as a record of its own nor reach a terminal's
// control sequences.
class OneLineMessage final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm& /*time*/,
              spdlog::memory_buf_t& dest) override {
    const std::string line =
        one_line_text(std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(line.data(), line.data() + line.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<OneLineMessage>();
  }
};

std::unique_ptr<spdlog::formatter> record_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<OneLineMessage>('*').set_pattern(kRecordPattern);
  return formatter;
}

// The targets that code below the shell writes to through spdlog's registry, which finds only
// loggers that exist: they are created at installation. The shell's own targets are created on
// first use by `program_logger`.
constexpr std::string_view kKnownTargets[] = {docker_detail::kLogTarget, kPageLogTarget};

struct Installed {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;  // empty: logging is not installed; else the one below
};

Installed& installed() {
  static Installed state;
  return state;
}

std::shared_ptr<spdlog::logger> make_logger(std::string_view target,
                                            const std::vector<spdlog::sink_ptr>& sinks) {
  auto logger = std::make_shared<spdlog::logger>(std::string(target), sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  return logger;
}

std::optional<spdlog::level::level_enum> page_level(std::string_view text) {
  if (text == "error") return spdlog::level::err;
  if (text == "warn") return spdlog::level::warn;
  if (text == "info") return spdlog::level::info;
  if (text == "debug") return spdlog::level::debug;
  if (text == "trace") return spdlog::level::trace;
  return std::nullopt;
}

}  // namespace

Status<> install_logging(const LogDestinations& destinations) {
  spdlog::sink_ptr console = destinations.console;
  if (!console) console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  // One sink hands each record to both destinations under one lock, so that records of several
  // threads stand in the same order on the console and in the file.
  auto both = std::make_shared<spdlog::sinks::dist_sink_mt>();
  both->add_sink(console);
  Status<> file_status = Ok{};
  if (auto file = LogFileSink::open(destinations.log_file, destinations.max_file_size)) {
    both->add_sink(*file);
  } else {
    file_status = Err(file.error());
  }
  // The formatter belongs to the sinks, not to the loggers: every logger writes through them.
  for (const auto& sink : both->sinks())
    sink->set_level(spdlog::level::trace);
  both->set_level(spdlog::level::trace);
  both->set_formatter(record_formatter());
  const std::vector<spdlog::sink_ptr> sinks{both};

  auto& state = installed();
  const std::lock_guard lock(state.mutex);
  spdlog::drop_all();
  state.sinks = sinks;
  spdlog::set_default_logger(make_logger(kProgramLogTarget, sinks));
  for (const std::string_view target : kKnownTargets) {
    spdlog::register_logger(make_logger(target, sinks));
  }
  return file_status;
}

Status<> install_program_logging(const std::filesystem::path& log_folder) {
  return install_logging({log_folder / kLogFileName, kLogFileMaxSize, nullptr});
}

void uninstall_logging() {
  auto& state = installed();
  const std::lock_guard lock(state.mutex);
  spdlog::drop_all();
  state.sinks.clear();
  // spdlog's free functions write to the default logger, which must exist: one without sinks.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(std::string(kProgramLogTarget)));
}

std::shared_ptr<spdlog::logger> program_logger(std::string_view target) {
  auto& state = installed();
  const std::lock_guard lock(state.mutex);
  if (state.sinks.empty()) return nullptr;
  if (auto logger = spdlog::get(std::string(target))) return logger;
  auto logger = make_logger(target, state.sinks);
  spdlog::register_logger(logger);
  return logger;
}

Status<> log_page_record(std::string_view level, std::string_view message) {
  const auto parsed = page_level(level);
  if (!parsed) return Err("Unknown log level \"" + std::string(level) + "\"");
  if (const auto logger = program_logger(kPageLogTarget)) logger->log(*parsed, "{}", message);
  return Ok{};
}

}  // namespace kestrum::shell
