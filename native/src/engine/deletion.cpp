// Placeholder until the deletion engine is built: deletes nothing and reports every path failed.
#include "engine/deletion.hpp"

#include "engine/text.hpp"

namespace kestrum {

CleanResult clean_paths(const std::vector<std::filesystem::path>& paths, bool, const PathSet&,
                        CleanEventSink& sink, PreserveLookup) {
  CleanResult result;
  sink.send(CleanEvent{CleanEvent::Started{paths.size()}});
  for (const auto& path : paths) result.failed.emplace_back(path, "deletion not built yet");
  sink.send(CleanEvent{CleanEvent::Completed{0}});
  return result;
}

}  // namespace kestrum
