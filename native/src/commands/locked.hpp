// Values under a lock that carries a poisoned mark: when a command ends abnormally (an exception
// leaves the critical section) while holding a write lock or the mutex, the lock stays poisoned
// and every later attempt to take it is a fatal error of that command.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrum {

// Ends the command that raised it; the command layer turns it into the call's failure.
class FatalCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

namespace detail {

// Runs `f` on `value` while the caller holds the lock: refuses a poisoned lock, and poisons it
// when `f` ends abnormally.
template <class T, class F>
decltype(auto) run_under_lock(std::atomic<bool>& poisoned, T& value, F&& f) {
  if (poisoned) throw FatalCommandError(kPoisonedLockText);
  try {
    return std::forward<F>(f)(value);
  } catch (...) {
    poisoned = true;
    throw;
  }
}

}  // namespace detail

template <class T>
class RwLocked {
 public:
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(mutex_);
    // A reader that fails does not poison: it changed nothing.
    if (poisoned_) throw FatalCommandError(kPoisonedLockText);
    return std::forward<F>(f)(static_cast<const T&>(value_));
  }

  template <class F>
  decltype(auto) write(F&& f) {
    std::unique_lock lock(mutex_);
    return detail::run_under_lock(poisoned_, value_, std::forward<F>(f));
  }

  bool poisoned() const { return poisoned_; }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

template <class T>
class MutexLocked {
 public:
  template <class F>
  decltype(auto) lock(F&& f) {
    std::unique_lock guard(mutex_);
    return detail::run_under_lock(poisoned_, value_, std::forward<F>(f));
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace kestrum
