/*
 * Tests ThrottledEmitter, which forwards scan events to a channel as JSON but rate-limits
 * searching events. A FakeClock supplies time through a reader function, so tests can step time
 * without waiting. The first searching event passes at once; later ones inside the interval are
 * held, with only the newest kept. One arriving at least 50 ms after the last emitted one passes
 * and drops the held one, and flush sends whatever is still held. Other event kinds go straight
 * through, and a found event whose path is not UTF-8 is not sent.
 */
#include "commands/throttle.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "commands/locked.hpp"
#include "fake_invocation.hpp"

namespace kestrum {
namespace {

using namespace std::chrono_literals;
using testing::RecordingChannel;

struct FakeClock {
  // The clock starts well after its epoch, so stepping back a second still gives a valid time
  // point.
  ThrottledEmitter::Clock::time_point now{std::chrono::seconds(1000)};
  std::function<ThrottledEmitter::Clock::time_point()> reader() {
    // The lambda captures this, so the FakeClock must outlive the emitter that holds the reader.
    return [this] { return now; };
  }
};

ScanEvent searching(const char* path) {
  return ScanEvent{ScanEvent::Searching{path, 1}};
}

TEST(ThrottledEmitter, FirstSearchingPassesThenNewestIsHeldBack) {
  RecordingChannel channel;
  FakeClock clock;
  ThrottledEmitter emitter(channel, clock.reader());

  emitter.send(searching("/a"));  // passes at once
  clock.now += 10ms;
  emitter.send(searching("/b"));  // held back
  clock.now += 10ms;
  emitter.send(searching("/c"));  // replaces /b
  // Completed goes out at once, ahead of the held /c, which leaves only on flush; the order on the
  // channel is therefore not the order of sends.
  emitter.send(ScanEvent{ScanEvent::Completed{}});
  emitter.flush();

  EXPECT_EQ(channel.messages(),
            (std::vector<std::string>{R"({"type":"searching","path":"/a","pathsScanned":1})",
                                      R"({"type":"completed"})",
                                      R"({"type":"searching","path":"/c","pathsScanned":1})"}));
}

TEST(ThrottledEmitter, SearchingAfterTheIntervalDiscardsTheHeldOne) {
  RecordingChannel channel;
  FakeClock clock;
  ThrottledEmitter emitter(channel, clock.reader());

  emitter.send(searching("/a"));
  clock.now += 20ms;
  emitter.send(searching("/b"));  // held
  clock.now += 30ms;              // exactly 50 ms after /a
  emitter.send(searching("/c"));  // passes, /b is dropped
  emitter.flush();                // nothing held any more

  EXPECT_EQ(channel.messages().size(), 2u);
  EXPECT_NE(channel.messages()[1].find("/c"), std::string::npos);
}

TEST(ThrottledEmitter, OtherMessagesPassAtOnceWhileSearchingIsHeld) {
  RecordingChannel channel;
  FakeClock clock;
  ThrottledEmitter emitter(channel, clock.reader());

  emitter.send(searching("/a"));
  emitter.send(searching("/b"));  // held
  emitter.send(ScanEvent{ScanEvent::SizeCalculated{"/x", 5}});
  ASSERT_EQ(channel.messages().size(), 2u);
  EXPECT_EQ(channel.messages()[1], R"({"type":"sizeCalculated","path":"/x","size":5})");
  emitter.flush();
  EXPECT_EQ(channel.messages().size(), 3u);
  emitter.flush();  // a second flush has nothing left
  EXPECT_EQ(channel.messages().size(), 3u);
}

TEST(ThrottledEmitter, ClockGoingBackwardsCountsAsNoTimeElapsed) {
  RecordingChannel channel;
  FakeClock clock;
  ThrottledEmitter emitter(channel, clock.reader());
  emitter.send(searching("/a"));
  clock.now -= 1s;
  // A negative elapsed time counts as zero, so /b is held rather than passing as though the
  // interval had run out.
  emitter.send(searching("/b"));
  EXPECT_EQ(channel.messages().size(), 1u);
}

TEST(ThrottledEmitter, UnwritableFoundIsDropped) {
  RecordingChannel channel;
  // This emitter uses its default clock; the event is dropped whatever the timing.
  ThrottledEmitter emitter(channel);
  CacheLocation location;
  location.path = std::filesystem::path(std::string("/bad\xff"));
  emitter.send(ScanEvent{ScanEvent::Found{location}});
  EXPECT_TRUE(channel.messages().empty());
}

// A channel whose first delivery ends abnormally, as one that runs out of memory would.
class FailingOnceChannel final : public Channel {
 public:
  // Throws on the first call only, so the test can see what the emitter does after an exception
  // escapes mid-delivery.
  bool send(std::string message) override {
    if (!failed_) {
      failed_ = true;
      throw std::runtime_error("out of memory");
    }
    return delivered.send(std::move(message));
  }
  RecordingChannel delivered;

 private:
  bool failed_ = false;
};

TEST(ThrottledEmitter, AFailureWhileLastEmitIsHeldEndsEveryLaterSearching) {
  FailingOnceChannel channel;
  FakeClock clock;
  ThrottledEmitter emitter(channel, clock.reader());
  EXPECT_THROW(emitter.send(searching("/a")), std::runtime_error);  // emitted under `last_emit`
  clock.now += 1s;
  // A full second has passed, yet /b is not sent; after the earlier throw, every later searching
  // event raises FatalCommandError.
  EXPECT_THROW(emitter.send(searching("/b")), FatalCommandError);
  // Other messages take no lock of the emitter and still pass.
  emitter.send(ScanEvent{ScanEvent::Completed{}});
  EXPECT_EQ(channel.delivered.messages(), std::vector<std::string>{R"({"type":"completed"})"});
}

TEST(ThrottledEmitter, ConcurrentSendersLoseNoOtherMessage) {
  RecordingChannel channel;
  ThrottledEmitter emitter(channel);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads each send 500 size events and 500 searching events on the real clock. Every
    // size event must arrive, while the searching events may be merged down to as few as one.
    threads.emplace_back([&emitter, t] {
      for (int i = 0; i < 500; ++i) {
        emitter.send(ScanEvent{ScanEvent::SizeCalculated{"/p" + std::to_string(t), 1}});
        emitter.send(searching("/s"));
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  // After the joins, flush sends any searching event still held.
  emitter.flush();
  std::size_t sizes = 0;
  std::size_t searches = 0;
  for (const auto& message : channel.messages()) {
    (message.find("sizeCalculated") != std::string::npos ? sizes : searches)++;
  }
  EXPECT_EQ(sizes, 8u * 500u);
  EXPECT_GE(searches, 1u);
}

}  // namespace
}  // namespace kestrum
