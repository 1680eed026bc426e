// Placeholder until the scanner is built: finds nothing.
#include "engine/scanner.hpp"

namespace kestrum {

ScanResult run_scan(const ScanInput&, const std::optional<std::vector<std::filesystem::path>>&,
                    std::uint32_t, const std::vector<std::string>&, ScanEventSink& sink) {
  sink.send(ScanEvent{ScanEvent::Started{0}});
  sink.send(ScanEvent{ScanEvent::Completed{}});
  return {};
}

}  // namespace kestrum
