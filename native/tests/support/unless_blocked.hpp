// For tests of code that must never wait (an open that a FIFO could hold up): the work runs on a
// thread of its own and the test waits a while for its result, so that work that blocks fails the
// test instead of hanging it. A blocked thread is left to the end of the test program.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace kestrum::testing {

// The work's result; nothing when it is still waiting after `limit`.
template <typename T>
std::optional<T> unless_blocked(std::function<T()> work,
                                std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto done = std::make_shared<std::promise<T>>();
  auto outcome = done->get_future();
  std::thread([work = std::move(work), done] { done->set_value(work()); }).detach();
  if (outcome.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

}  // namespace kestrum::testing
