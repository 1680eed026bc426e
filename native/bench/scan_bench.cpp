// The scan benchmark: builds the fixed tree of bench_tree.hpp in a temporary folder, warms the
// cache, then times in the same run, round after round, our whole scan of it, `du -sb`, gdu and
// the limit walker (the least work a parallel sizer must do), each as a program of its own, and
// prints the medians, the ratios to ours and the peak memory of our scan. The tree is removed at
// the end.
//
//   kestrum_scan_bench [--limit-walker PATH] [--rounds N]
//   kestrum_scan_bench --scan ROOT      one scan of a built tree (what the benchmark times)
//   kestrum_scan_bench --build ROOT     only build the tree into the empty folder ROOT (to profile)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_tree.hpp"
#include "child_run.hpp"
#include "model/events.hpp"
#include "scan/scanner.hpp"

namespace kestrum::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes every event as the scan command's sink would, and counts them.
class SerializingSink final : public ScanEventSink {
 public:
  void send(ScanEvent event) override {
    if (auto text = serialize_scan_event(event)) bytes_ += text->size();
    ++events_;
  }
  std::uint64_t events() const { return events_; }

 private:
  std::atomic<std::uint64_t> events_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

int scan_once(const fs::path& root) {
  SerializingSink sink;
  const auto start = Clock::now();
  const ScanResult result =
      run_scan(bench_scan_input(root), bench_project_paths(root), 5, {}, sink);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::uint64_t bytes = 0;
  for (const CacheLocation& location : result.locations)
    bytes += location.size;
  std::printf("%llu bytes in %zu locations, %llu events, %.3f s inside the scan\n",
              static_cast<unsigned long long>(bytes), result.locations.size(),
              static_cast<unsigned long long>(sink.events()), seconds);
  return 0;
}

struct Tool {
  std::string label;
  std::vector<std::string> command;
  std::vector<double> seconds;
  long peak_kib = 0;
  std::string last_output;
  bool failed = false;
};

// The temporary tree, removed at exit whatever the way out.
fs::path g_tree_root;
void remove_tree() {
  if (g_tree_root.empty()) return;
  std::error_code error;
  fs::remove_all(g_tree_root, error);
}

int run_benchmark(const std::string& self, const std::string& limit_walker, int rounds) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrum-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("bench: mkdtemp");
    return 1;
  }
  g_tree_root = pattern;
  std::atexit(remove_tree);

  const auto build_start = Clock::now();
  const TreeShape shape = build_bench_tree(g_tree_root);
  std::printf(
      "tree: %llu files in %llu folders, %.2f GB of logical length, built in %.1f s (%s)\n",
      static_cast<unsigned long long>(shape.files), static_cast<unsigned long long>(shape.folders),
      static_cast<double>(shape.bytes) / 1e9,
      std::chrono::duration<double>(Clock::now() - build_start).count(), g_tree_root.c_str());

  const std::string root = g_tree_root.native();
  std::vector<Tool> tools = {
      {"kestrum scan", {self, "--scan", root}, {}, 0, {}, false},
      {"limit walker", {limit_walker, root}, {}, 0, {}, false},
      {"du -sb", {"du", "-sb", root}, {}, 0, {}, false},
      {"gdu",
       {"gdu", "--non-interactive", "--no-progress", "--show-apparent-size", root},
       {},
       0,
       {},
       false},
  };
  if (limit_walker.empty()) tools.erase(tools.begin() + 1);

  // Warm the cache: every tool once, untimed.
  for (Tool& tool : tools) {
    const ChildRun run = run_timed(tool.command, ChildOutput::FirstPart);
    if (!run.ok) {
      std::printf("%s: did not run (%s), left out\n", tool.label.c_str(), tool.command[0].c_str());
      tool.failed = true;
    }
  }
  std::printf("load average before: %s (%u cores)\n", load_average().c_str(),
              std::thread::hardware_concurrency());
  for (int round = 0; round < rounds; ++round) {
    for (Tool& tool : tools) {
      if (tool.failed) continue;
      const ChildRun run = run_timed(tool.command, ChildOutput::FirstPart);
      if (!run.ok) {
        tool.failed = true;
        continue;
      }
      tool.seconds.push_back(run.seconds);
      tool.peak_kib = std::max(tool.peak_kib, run.peak_kib);
      tool.last_output = run.output;
    }
  }
  std::printf("load average after:  %s\n\n", load_average().c_str());

  const double ours = median(tools[0].seconds);
  std::printf("%-14s %10s %10s %10s %12s %10s\n", "", "median", "min", "max", "ours / it",
              "peak RSS");
  for (const Tool& tool : tools) {
    if (tool.failed || tool.seconds.empty()) continue;
    const auto [low, high] = std::minmax_element(tool.seconds.begin(), tool.seconds.end());
    const double it = median(tool.seconds);
    std::printf("%-14s %8.3f s %8.3f s %8.3f s %12.2f %7.1f MB\n", tool.label.c_str(), it, *low,
                *high, ours / it, static_cast<double>(tool.peak_kib) / 1024.0);
  }
  std::printf("\nour scan: %s", tools[0].last_output.c_str());
  if (!limit_walker.empty() && !tools[1].failed) {
    const double limit = median(tools[1].seconds);
    std::printf(
        "target: scan at most 1.5 x the limit walker: %.2f x (%s); peak memory %.1f MB "
        "(target under 64 MB: %s)\n",
        ours / limit, ours <= 1.5 * limit ? "met" : "missed",
        static_cast<double>(tools[0].peak_kib) / 1024.0,
        tools[0].peak_kib < 64 * 1024 ? "met" : "missed");
  }
  return 0;
}

}  // namespace
}  // namespace kestrum::bench

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--scan") return kestrum::bench::scan_once(args[1]);
  if (args.size() == 2 && args[0] == "--build") {
    kestrum::bench::build_bench_tree(args[1]);
    return 0;
  }
  std::string limit_walker;
  int rounds = 7;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--limit-walker") {
      limit_walker = args[i + 1];
    } else if (args[i] == "--rounds") {
      rounds = std::max(1, std::atoi(args[i + 1].c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--limit-walker PATH] [--rounds N] | --scan ROOT | --build ROOT\n",
                   argv[0]);
      return 2;
    }
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").native();
  return kestrum::bench::run_benchmark(self, limit_walker, rounds);
}
