// The one answer to a failure that nobody planned for: an exception that leaves a native command
// or a plugin operation, on whichever thread it runs (the main loop, a task, a callback that goes
// on with an operation). The call fails with "Internal error: " and the exception's text
// ("Internal error" alone for one that is no std::exception), and the log names the call. Every
// road into a command or an operation runs it through here; expected failures are answered by
// the calls themselves, as values. This is for a poisoned lock, memory running out, a fault from
// a library.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "commands/invocation.hpp"
#include "commands/task_runtime.hpp"

namespace kestrum {

// Answers `call` for the exception `error`, as above. A call answered before keeps its answer.
void answer_unexpected_exception(Invocation& call, std::exception_ptr error) noexcept;

// Runs `run`, which answers `call`; when an exception leaves it, answers so instead.
template <class Run>
void run_guarded(Invocation& call, Run&& run) noexcept {
  try {
    std::forward<Run>(run)();
  } catch (...) {
    answer_unexpected_exception(call, std::current_exception());
  }
}

// Runs `run` on `call` as a task on `runtime`, guarded as `run_guarded` guards.
void spawn_guarded(TaskRuntime& runtime, std::shared_ptr<Invocation> call,
                   std::function<void(Invocation&)> run);

}  // namespace kestrum
