// The one answer to an exception that leaves a call, on the calling thread and in a task.
#include "commands/call_guard.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "commands/fake_invocation.hpp"

namespace kestrum {
namespace {

using testing::Answer;
using testing::FakeInvocation;

// Each case runs twice, once through run_guarded on this thread and once through spawn_guarded as
// a task, and both runs must give the same answer: a std::exception becomes "Internal error: "
// plus its what() text, and any other thrown value becomes a bare "Internal error".
TEST(CallGuard, AnExceptionThatLeavesACallAnswersItAsAnInternalError) {
  struct Case {
    const char* what;
    std::function<void(Invocation&)> run;
    Answer answer;
  };
  const Case cases[] = {
      {"a fault from below",
       [](Invocation&) { throw std::runtime_error("boom"); },
       {false, "Internal error: boom"}},
      {"memory running out",
       [](Invocation&) { throw std::bad_alloc(); },
       {false, "Internal error: std::bad_alloc"}},
      {"no std::exception", [](Invocation&) { throw 42; }, {false, "Internal error"}},
      // The first answer counts: a call that had answered keeps it.
      {"after the answer",
       [](Invocation& call) {
         // The call is answered before the throw, so the guard must leave that answer alone and
         // not send a second one.
         call.resolve("[1]");
         throw std::runtime_error("boom");
       },
       {true, "[1]"}},
      {"nothing thrown",
       [](Invocation& call) { call.reject("expected failure"); },
       {false, "expected failure"}},
  };
  // One runtime serves every case; a separate FakeInvocation is made for the task on each pass.
  TaskRuntime runtime(2);
  for (const Case& c : cases) {
    FakeInvocation now("scan", nlohmann::json::object());
    run_guarded(now, [&] { c.run(now); });
    const Answer on_the_spot = now.wait();
    EXPECT_EQ(on_the_spot.ok, c.answer.ok) << c.what;
    EXPECT_EQ(on_the_spot.text, c.answer.text) << c.what;

    // The test keeps its own handle to the task's invocation so that it can wait for the answer
    // after spawning.
    auto task = std::make_shared<FakeInvocation>("scan", nlohmann::json::object());
    spawn_guarded(runtime, task, c.run);
    const Answer in_a_task = task->wait();
    EXPECT_EQ(in_a_task.ok, c.answer.ok) << c.what;
    EXPECT_EQ(in_a_task.text, c.answer.text) << c.what;
  }
  runtime.wait_idle();
}

}  // namespace
}  // namespace kestrum
