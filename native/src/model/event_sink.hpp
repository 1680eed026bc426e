// Where the scanner and the deletion engine report progress. A producer hands each event over
// and goes on: it never waits for delivery and keeps nothing of the event. A scan's sink is called
// from several threads at once during the size phase, so scan sinks must be thread-safe.
#pragma once

namespace kestrum {

template <class Event>
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void send(Event event) = 0;
};

// Drops every event unwritten (the helper program's sink).
template <class Event>
class DiscardingSink final : public EventSink<Event> {
 public:
  void send(Event) override {}
};

}  // namespace kestrum
