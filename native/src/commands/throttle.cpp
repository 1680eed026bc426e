#include "commands/throttle.hpp"

namespace kestrum {

ThrottledEmitter::ThrottledEmitter(Channel& channel, std::function<Clock::time_point()> now)
    // One interval back, so that the first "searching" message passes at once.
    : channel_(channel), now_(std::move(now)), last_emit_(now_() - kInterval) {}

void ThrottledEmitter::send(ScanEvent event) {
  if (!event.is_searching()) {
    emit(event);
    return;
  }
  last_emit_.lock([&](Clock::time_point& last) {
    const Clock::time_point now = now_();
    const auto elapsed = now > last ? now - last : Clock::duration::zero();
    if (elapsed >= kInterval) {
      last = now_();
      pending_.lock([](std::optional<ScanEvent>& held) { held.reset(); });
      // Emitted under `last_emit`, so concurrent "searching" messages keep their order.
      emit(event);
      return;
    }
    pending_.lock([&](std::optional<ScanEvent>& held) { held = std::move(event); });
  });
}

void ThrottledEmitter::flush() {
  std::optional<ScanEvent> held;
  pending_.lock([&](std::optional<ScanEvent>& pending) { held.swap(pending); });
  if (held) emit(*held);
}

void ThrottledEmitter::emit(const ScanEvent& event) {
  // A record that cannot be written (a "found" whose path is not UTF-8) is dropped; the scan
  // command reports such a location as an error before it gets here.
  auto text = serialize_scan_event(event);
  if (text) channel_.send(std::move(*text));
}

}  // namespace kestrum
