// What the program has for the page and has not delivered yet: answers and channel messages, in
// the order produced, from any thread. The window's main loop takes them out in batches, one
// script evaluation per batch and at most one batch per display frame (shell/delivery_pace.hpp),
// so that a scan's thousands of messages cost one evaluation per frame instead of one each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace kestrum::shell {

class Outbox {
 public:
  // `wake` is called (from the pushing thread, outside the lock) whenever the outbox goes from
  // nothing to deliver to something; the owner then calls `take_batch` until it reports that
  // nothing is left, and only then is woken again.
  explicit Outbox(std::function<void()> wake);

  // A new page: what is still queued for an older one is dropped, and so is whatever is pushed
  // for an older one from now on (its calls may still be answering).
  void begin_page(std::uint64_t page);

  // Queues one wire object (a JSON text) for `page`.
  void push(std::uint64_t page, std::string wire_object);

  struct Batch {
    std::string json_array;  // "[a,b,...]"; empty when nothing was queued
    bool more = false;       // what did not fit waits for the next batch
  };
  // Room that a batch's text has to spare, so that the caller can wrap it in a few bytes of its
  // own in place: a batch may hold a scan's answer of megabytes.
  static constexpr std::size_t kWrapRoom = 64;
  // The oldest objects as one JSON array, up to about `max_bytes` of text (always at least one
  // object, however long).
  Batch take_batch(std::size_t max_bytes);

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::uint64_t page_ = 0;
  std::deque<std::string> queue_;
  bool woken_ = false;  // the owner has been woken and has not yet emptied the queue
};

}  // namespace kestrum::shell
