// ThrottledEmitter: the scan's event sink. A "searching" message passes at most once per 50 ms
// and the newest one in between is held back (replaced by each later one); every other message
// passes at once. `flush` sends what is held back. Safe to call from several threads at once.
//
// Lock order: `last_emit`, then `pending`. Like the locks of the application state, each carries a
// poisoned mark: after a failure while one is held, every later use of it ends the scan.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "commands/channel.hpp"
#include "commands/locked.hpp"
#include "model/events.hpp"

namespace kestrum {

class ThrottledEmitter final : public ScanEventSink {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds kInterval = std::chrono::milliseconds(50);

  // `now` reads the monotonic clock; tests give their own.
  explicit ThrottledEmitter(Channel& channel, std::function<Clock::time_point()> now = Clock::now);

  void send(ScanEvent event) override;
  void flush();

 private:
  void emit(const ScanEvent& event);

  Channel& channel_;
  std::function<Clock::time_point()> now_;
  MutexLocked<Clock::time_point> last_emit_;
  MutexLocked<std::optional<ScanEvent>> pending_;
};

}  // namespace kestrum
