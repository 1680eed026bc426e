// A sink that keeps every event it gets, safe to call from several threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "model/event_sink.hpp"
#include "model/events.hpp"

namespace kestrum::testing {

template <class Event>
class CollectingSink final : public EventSink<Event> {
 public:
  void send(Event event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// The JSON text of each collected event, in order (unwritable events are left out).
std::vector<std::string> event_texts(const std::vector<ScanEvent>& events);
std::vector<std::string> event_texts(const std::vector<CleanEvent>& events);

}  // namespace kestrum::testing
