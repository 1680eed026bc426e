#include "scan/size_phase.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <climits>
#include <string>

#include "base/text.hpp"
#include "platform/walker.hpp"

namespace kestrum {
namespace {

// Sub-folders are handed to tasks of their own by path; a path this long is walked where it is
// instead, so that no task has to reach its folder through a path the system cannot open.
constexpr std::size_t kLongestTaskPath = PATH_MAX / 2;

// The entries a walk meets before it hands the folders it meets on to tasks of their own. A scan
// may find tens of thousands of small trees (a node_modules of a few packages): each is walked
// whole by one walk, with no task and no second open of a folder by its path, while a large tree
// is spread over the pool after its first few entries.
constexpr std::uint64_t kEntriesBeforeSplitting = 32;

// One tree being measured: the bytes found so far and the tasks that measure its folders.
struct TreeMeasure {
  std::atomic<std::uint64_t> bytes{0};
  tbb::task_group tasks;
};

// Measures one folder's tree; past its first entries, each folder it meets goes to a task of its
// own. The start of the tree is opened first (a link to a folder is followed, a file counts its
// own length).
void measure_folder(TreeMeasure& measure, std::string folder, WalkStart start) {
  DirectoryWalker walker(std::move(folder), kNoDepthLimit, start);
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
  for (;;) {
    const DirectoryWalker::Step step = walker.next();
    if (step == DirectoryWalker::Step::End) break;
    if (step == DirectoryWalker::Step::Error) continue;  // a failure only makes the size smaller
    const WalkEntry& entry = walker.entry();
    ++entries;
    switch (entry.kind) {
      case EntryKind::Other:
        bytes += walker.entry_length().value_or(0);
        break;
      case EntryKind::Folder:
        if (entry.level > 0 && entries > kEntriesBeforeSplitting &&
            walker.entry_path().size() <= kLongestTaskPath) {
          walker.skip_current_folder();
          measure.tasks.run([&measure, path = std::string(walker.entry_path())] {
            measure_folder(measure, path, WalkStart::ListedFolder);
          });
        }
        break;
      case EntryKind::Link:
        break;
    }
  }
  measure.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace

std::uint64_t parallel_tree_size(const std::filesystem::path& path) {
  TreeMeasure measure;
  // Isolated, so that while this thread waits it only helps with this tree: its size is then
  // reported as soon as the tree is done, and waits do not pile up on the stack.
  tbb::this_task_arena::isolate([&] {
    measure_folder(measure, path.native(), WalkStart::OpenedFirst);
    measure.tasks.wait();
  });
  return measure.bytes.load(std::memory_order_relaxed);
}

std::uint64_t compute_location_size(ScanEventSink& sink, const CacheLocation& location) {
  const std::uint64_t size =
      location.managedStrategy ? location.size : parallel_tree_size(location.path);
  sink.send(ScanEvent{ScanEvent::SizeCalculated{path_lossy_text(location.path), size}});
  return size;
}

std::vector<std::uint64_t> measure_locations(const std::vector<CacheLocation>& locations,
                                             ScanEventSink& sink) {
  std::vector<std::uint64_t> sizes(locations.size(), 0);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, locations.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          sizes[i] = compute_location_size(sink, locations[i]);
        }
      },
      tbb::simple_partitioner());
  return sizes;
}

}  // namespace kestrum
