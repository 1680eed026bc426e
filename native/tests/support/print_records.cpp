/*
 * Formats a CleanResult for GoogleTest's failure messages, passing every path through
 * path_lossy_text and quote_text so that odd file names still print.
 */
#include "support/print_records.hpp"

#include "base/text.hpp"

namespace kestrum {

void PrintTo(const CleanResult& result, std::ostream* out) {
  *out << "removed [";
  for (const auto& path : result.removed)
    *out << ' ' << quote_text(path_lossy_text(path));
  *out << " ], failed [";
  // Each failure prints as a quoted path and its quoted message inside parentheses.
  for (const auto& [path, message] : result.failed) {
    *out << " (" << quote_text(path_lossy_text(path)) << ", " << quote_text(message) << ')';
  }
  *out << " ], bytesFreed " << result.bytesFreed;
}

}  // namespace kestrum
