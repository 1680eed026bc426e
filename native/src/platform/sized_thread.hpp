// Running one piece of work on a new thread with a stack of a given size, and waiting for it.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace kestrum {

// Runs `work` on a new thread whose stack holds `stack_bytes`, and returns once it has ended.
// The error is the system's text when the thread cannot be made; `work` has not run then.
Status<> run_on_sized_thread(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace kestrum
