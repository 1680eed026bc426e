/*
 * Turns collected events into their serialized JSON texts, in order, so that tests can compare
 * whole event streams as strings. A scan event whose serialization gives nothing is dropped, while
 * every clean event gives a text.
 */
#include "support/collecting_sink.hpp"

namespace kestrum::testing {

std::vector<std::string> event_texts(const std::vector<ScanEvent>& events) {
  std::vector<std::string> texts;
  for (const ScanEvent& event : events) {
    auto text = serialize_scan_event(event);
    // Only scan events can fail to serialize, so a stream with one such event yields one fewer
    // text than it has events.
    if (text) texts.push_back(std::move(*text));
  }
  return texts;
}

std::vector<std::string> event_texts(const std::vector<CleanEvent>& events) {
  std::vector<std::string> texts;
  for (const CleanEvent& event : events) texts.push_back(serialize_clean_event(event));
  return texts;
}

}  // namespace kestrum::testing
