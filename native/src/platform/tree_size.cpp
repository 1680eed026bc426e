#include "platform/tree_size.hpp"

#include "platform/walker.hpp"

namespace kestrum {

std::uint64_t tree_size(const std::filesystem::path& path) {
  DirectoryWalker walker(path.native());
  std::uint64_t total = 0;
  for (;;) {
    const DirectoryWalker::Step step = walker.next();
    if (step == DirectoryWalker::Step::End) return total;
    // Failures add nothing; links and folders have no length of their own here.
    if (step == DirectoryWalker::Step::Entry && walker.entry().kind == EntryKind::Other) {
      total += walker.entry_length().value_or(0);
    }
  }
}

}  // namespace kestrum
