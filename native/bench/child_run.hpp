// Programs timed from outside, as a whole: from the start of the child to its end, with its peak
// memory; and the figures the benchmarks print beside them (medians, the load of the machine).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrum::bench {

struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;
  bool ok = false;     // started, and ended with status 0
  std::string output;  // what it wrote on standard output, when it was kept
};

// What becomes of the child's standard output.
enum class ChildOutput {
  Discarded,  // /dev/null, as a caller that reads nothing would give it
  FirstPart,  // read back, its first 64 KiB kept
  Whole,      // read back whole
};

// Runs `command` (looked up on PATH) with standard input read from `input_file` (/dev/null when
// none), and times it from start to end.
ChildRun run_timed(const std::vector<std::string>& command, ChildOutput output,
                   const std::optional<std::string>& input_file = std::nullopt);

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string load_average();

double median(std::vector<double> values);

}  // namespace kestrum::bench
