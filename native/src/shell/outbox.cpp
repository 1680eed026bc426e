#include "shell/outbox.hpp"

namespace kestrum::shell {

Outbox::Outbox(std::function<void()> wake) : wake_(std::move(wake)) {}

void Outbox::begin_page(std::uint64_t page) {
  std::lock_guard lock(mutex_);
  page_ = page;
  queue_.clear();
}

void Outbox::push(std::uint64_t page, std::string wire_object) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (page != page_) return;
    queue_.push_back(std::move(wire_object));
    wake = !woken_;
    woken_ = true;
  }
  if (wake) wake_();
}

Outbox::Batch Outbox::take_batch(std::size_t max_bytes) {
  std::lock_guard lock(mutex_);
  Batch batch;
  if (!queue_.empty()) {
    // Sized once: grown by appending, a text of megabytes would be copied on the way and could
    // end up holding twice its length.
    // `taken`: the text so far, "[" and each object with the comma or "]" after it.
    std::size_t taken = 0;
    std::size_t count = 0;
    for (const std::string& object : queue_) {
      if (count > 0 && taken + object.size() >= max_bytes) break;
      taken += object.size() + 1;
      ++count;
    }
    batch.json_array.reserve(taken + 1 + kWrapRoom);
    batch.json_array.push_back('[');
    bool first = true;
    while (count-- > 0) {
      if (!first) batch.json_array.push_back(',');
      batch.json_array += queue_.front();
      queue_.pop_front();
      first = false;
    }
    batch.json_array.push_back(']');
  }
  batch.more = !queue_.empty();
  if (!batch.more) woken_ = false;
  return batch;
}

}  // namespace kestrum::shell
