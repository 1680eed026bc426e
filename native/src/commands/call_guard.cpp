#include "commands/call_guard.hpp"

#include <optional>
#include <string>

#include <spdlog/spdlog.h>

namespace kestrum {
namespace {

// The exception's own text; none for one that is no std::exception.
std::optional<std::string> exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& thrown) {
    return std::string(thrown.what());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void answer_unexpected_exception(Invocation& call, std::exception_ptr error) noexcept {
  try {
    if (auto text = exception_text(std::move(error))) {
      spdlog::error("{} ended abnormally: {}", call.command(), *text);
      call.reject("Internal error: " + *text);
    } else {
      spdlog::error("{} ended abnormally", call.command());
      call.reject("Internal error");
    }
  } catch (...) {
    // Not even the failure could be answered (memory ran out once more, or the transport
    // failed): the call stays unanswered, and the thread it ran on goes on.
  }
}

void spawn_guarded(TaskRuntime& runtime, std::shared_ptr<Invocation> call,
                   std::function<void(Invocation&)> run) {
  runtime.spawn(
      [call = std::move(call), run = std::move(run)] { run_guarded(*call, [&] { run(*call); }); });
}

}  // namespace kestrum
