#include "throttle.hpp"

namespace kestrum {

ThrottledEmitter::ThrottledEmitter(Channel& channel, std::function<Clock::time_point()> now)
    : channel_(channel), now_(std::move(now)), last_emit_(now_() - kInterval) {}

void ThrottledEmitter::send(ScanEvent event) {
  if (!event.is_searching()) {
    emit(event);
    return;
  }
  std::lock_guard last_emit_lock(last_emit_mutex_);
  const Clock::time_point now = now_();
  const auto elapsed = now > last_emit_ ? now - last_emit_ : Clock::duration::zero();
  if (elapsed >= kInterval) {
    last_emit_ = now_();
    {
      std::lock_guard pending_lock(pending_mutex_);
      pending_.reset();
    }
    // Emitted under `last_emit`, so concurrent "searching" messages keep their order.
    emit(event);
    return;
  }
  std::lock_guard pending_lock(pending_mutex_);
  pending_ = std::move(event);
}

void ThrottledEmitter::flush() {
  std::optional<ScanEvent> held;
  {
    std::lock_guard pending_lock(pending_mutex_);
    held.swap(pending_);
  }
  if (held) emit(*held);
}

void ThrottledEmitter::emit(const ScanEvent& event) {
  // A record that cannot be written (a "found" whose path is not UTF-8) is dropped; the scan's
  // answer reports that path's fault instead.
  auto text = serialize_scan_event(event);
  if (text) channel_.send(std::move(*text));
}

}  // namespace kestrum
