// DeliveryPace: how long a delivery of the outbox to the page waits. A delivery after a quiet
// spell goes at once; one asked for sooner than `kInterval` after the last waits for the rest of
// the interval. A scan's progress (hundreds of messages a second) so costs the page at most one
// script evaluation per display frame, which is as often as the page draws it anyway, while a
// lone answer is not held back.
#pragma once

#include <chrono>
#include <optional>

namespace kestrum::shell {

class DeliveryPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{16};

  // The wait before a delivery asked for at `now`: zero, or the rest of the interval.
  std::chrono::milliseconds wait(Clock::time_point now) const;

  // A delivery went at `now`.
  void delivered(Clock::time_point now) { last_ = now; }

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace kestrum::shell
