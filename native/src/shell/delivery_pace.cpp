#include "shell/delivery_pace.hpp"

namespace kestrum::shell {

std::chrono::milliseconds DeliveryPace::wait(Clock::time_point now) const {
  if (!last_ || now < *last_) return std::chrono::milliseconds(0);
  const auto since = now - *last_;
  if (since >= kInterval) return std::chrono::milliseconds(0);
  // Rounded up, so that the delivery never comes before the interval is over.
  return std::chrono::ceil<std::chrono::milliseconds>(kInterval - since);
}

}  // namespace kestrum::shell
