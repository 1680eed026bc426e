// Values under a lock that carries a poisoned mark: when a command ends abnormally (an exception
// leaves the critical section) while holding the lock, as writer, reader or owner of the mutex,
// the lock stays poisoned and every later attempt to take it is a fatal error of that command.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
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
    return detail::run_under_lock(poisoned_, static_cast<const T&>(value_), std::forward<F>(f));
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
  mutable std::atomic<bool> poisoned_{false};  // a reader that fails marks it too
};

template <class T>
class MutexLocked {
 public:
  MutexLocked() = default;
  explicit MutexLocked(T initial) : value_(std::move(initial)) {}

  template <class F>
  decltype(auto) lock(F&& f) {
    std::unique_lock guard(mutex_);
    return detail::run_under_lock(poisoned_, value_, std::forward<F>(f));
  }

  // Like `lock`, but a lock found poisoned once it is held gives nothing instead of ending the
  // command, for the one caller that answers it with an error of its own.
  template <class F>
  auto lock_unless_poisoned(F&& f) -> std::optional<std::invoke_result_t<F, T&>> {
    std::unique_lock guard(mutex_);
    if (poisoned_) return std::nullopt;
    return detail::run_under_lock(poisoned_, value_, std::forward<F>(f));
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  T value_{};
  std::atomic<bool> poisoned_{false};
};

}  // namespace kestrum
