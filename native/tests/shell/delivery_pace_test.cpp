// The pace of deliveries to the page: at once after a quiet spell, else at the interval's end.
#include "shell/delivery_pace.hpp"

#include <gtest/gtest.h>

namespace kestrum::shell {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(DeliveryPace, GoesAtOnceUnlessTheLastDeliveryIsWithinTheInterval) {
  const DeliveryPace::Clock::time_point start{std::chrono::seconds(100)};
  DeliveryPace pace;
  EXPECT_EQ(pace.wait(start), milliseconds(0)) << "the first delivery";

  pace.delivered(start);
  struct Case {
    microseconds after_last;
    milliseconds wait;
  };
  for (const Case& c : {
           Case{microseconds(0), DeliveryPace::kInterval},
           Case{microseconds(5'000), milliseconds(11)},
           Case{microseconds(5'500), milliseconds(11)},  // rounded up, never early
           Case{microseconds(15'999), milliseconds(1)}, Case{microseconds(16'000), milliseconds(0)},
           Case{microseconds(2'000'000), milliseconds(0)},
           Case{microseconds(-1'000), milliseconds(0)},  // a clock that went back waits for nothing
       }) {
    EXPECT_EQ(pace.wait(start + c.after_last), c.wait) << c.after_last.count() << " us after";
  }

  pace.delivered(start + milliseconds(40));
  EXPECT_EQ(pace.wait(start + milliseconds(50)), milliseconds(6)) << "from the newest delivery";
}

}  // namespace
}  // namespace kestrum::shell
