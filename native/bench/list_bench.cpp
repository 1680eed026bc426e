// The benchmark of many small locations, on two trees: 20000 project artifacts of a file each (the
// shape of the window program's list benchmark, e2e/bench/trees.ts), and one folder of 50000
// projects, each a package.json beside a node_modules of a few small files. Each is scanned as the
// scan command does it in the bridge, its messages through the throttled emitter into a channel
// whose lines go to /dev/null as the bridge writes them; each step is timed on its own, in time and
// in processor time: the project walk (to the first size), the size phase (to "completed"), the
// registration of what it found (their canonical paths) and the writing of its answer.
//
// Then the folder of 50000 projects is scanned as a whole by kestrum-bridge (init_rules and scan,
// its output to /dev/null), round after round in turn with the limit walker over the same folder
// (the least work a parallel sizer must do), and the ratio of their medians stands beside its goal:
// at most 4 x the limit walker. Without a limit walker the bridge is timed alone and no target line
// is printed.
//
//   kestrum_list_bench [--rounds N] [--limit-walker PATH]
//   kestrum_list_bench --build-one-folder ROOT     only build the folder of 50000 projects into the
//                                                  empty folder ROOT (to profile)
//   kestrum_list_bench [--rounds N] [--limit-walker PATH] --one-folder ROOT
//                                                  only the folder of 50000 projects, built already
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "child_run.hpp"
#include "commands/app_state.hpp"
#include "commands/scan_command.hpp"
#include "commands/throttle.hpp"
#include "commands/wire_request.hpp"
#include "model/events.hpp"
#include "scan/scanner.hpp"

namespace kestrum::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProjects = 15997;

void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void write_file(const fs::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, content.data(), content.size()) < 0) die("write " + path.native());
  ::close(fd);
}

void make_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) != 0) die("mkdir " + path.native());
}

// One folder with one file in it.
void folder_with_file(const fs::path& folder, const char* file) {
  fs::create_directories(folder);
  write_file(folder / file, "x");
}

// 10000 JavaScript projects (4000 with a build output too), 4000 Rust and 1997 Python ones, a
// hundred to a folder, and a cache folder with two folders of its own.
void build_list_tree(const fs::path& root) {
  for (int i = 0; i < kProjects; ++i) {
    const fs::path project =
        root / "projects" / fmt::format("g{}", i / 100) / fmt::format("project-{}", i);
    fs::create_directories(project);
    if (i < 10000) {
      write_file(project / "package.json", "{}\n");
      folder_with_file(project / "node_modules" / "left-pad", "index.js");
      if (i >= 6000) folder_with_file(project / "dist", "bundle.js");
    } else if (i < 14000) {
      write_file(project / "Cargo.toml", "[package]\n");
      folder_with_file(project / "target" / "debug", "project");
    } else {
      write_file(project / "pyproject.toml", "[project]\n");
      folder_with_file(project / ".venv" / "lib", "core.so");
    }
  }
  for (const char* name : {"downloads", "thumbnails", "other"})
    folder_with_file(root / "cache" / name, "file");
}

constexpr int kOneFolderProjects = 50000;

// 50000 JavaScript projects side by side in one folder, as the issue of slow scans had them, each
// a package.json beside a node_modules of three small files.
void build_one_folder_tree(const fs::path& root) {
  const fs::path projects = root / "projects";
  make_folder(projects);
  for (int i = 0; i < kOneFolderProjects; ++i) {
    const fs::path project = projects / fmt::format("project-{}", i);
    make_folder(project);
    write_file(project / "package.json", "{}\n");
    const fs::path modules = project / "node_modules";
    make_folder(modules);
    write_file(modules / ".package-lock.json", "{\"lockfileVersion\":3}\n");
    make_folder(modules / "left-pad");
    write_file(modules / "left-pad" / "index.js", "x");
    write_file(modules / "left-pad" / "package.json", "{\"name\":\"left-pad\"}\n");
  }
}

ProjectArtifactRule artifact(const char* pattern, const char* risk, const char* indicator) {
  ProjectArtifactRule rule;
  rule.pattern = pattern;
  rule.name = pattern;
  rule.risk = risk;
  rule.description = "A build artifact";
  rule.indicators = std::vector<std::string>{indicator};
  return rule;
}

ScanInput list_scan_input(const fs::path& root) {
  GlobalCacheRule cache;
  cache.path = (root / "cache").native();
  cache.name = "Bench cache";
  cache.risk = "high";
  cache.description = "Everything below the cache folder";
  cache.recursive_scan = true;
  GlobalCacheRule downloads = cache;
  downloads.path = (root / "cache" / "downloads").native();
  downloads.recursive_scan = false;
  GlobalCacheRule thumbnails = downloads;
  thumbnails.path = (root / "cache" / "thumbnails").native();

  CacheRules rules;
  rules.category_sections["bench"].rules = {cache, downloads, thumbnails};
  rules.project_artifacts = {
      artifact("node_modules", "low", "package.json"), artifact("dist", "medium", "package.json"),
      artifact("target", "medium", "Cargo.toml"), artifact(".venv", "high", "pyproject.toml")};
  return ScanInput{std::move(rules), "linux"};
}

// A rules file that knows only node_modules, as the scan gets it and as the bridge reads it.
ScanInput node_modules_input() {
  CacheRules rules;
  rules.project_artifacts = {artifact("node_modules", "low", "package.json")};
  return ScanInput{std::move(rules), "linux"};
}
constexpr std::string_view kNodeModulesRulesFile = R"(version: 2
project_artifacts:
  - pattern: node_modules
    name: node_modules
    risk: low
    description: A build artifact
    indicators: [package.json]
)";

double cpu_seconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Where a scan stands: the time, the processor time of all threads, and that of the scan's own
// thread (the one that walks the projects and reports what it finds).
struct Reading {
  Clock::time_point wall;
  double all_threads = 0;
  double scan_thread = 0;

  static Reading now(clockid_t scan_thread) {
    return {Clock::now(), cpu_seconds(CLOCK_PROCESS_CPUTIME_ID), cpu_seconds(scan_thread)};
  }
};

// How long one step took, in time and in processor time.
struct Step {
  double wall = 0;
  double all_threads = 0;
  double scan_thread = 0;

  static Step between(const Reading& from, const Reading& to) {
    return {std::chrono::duration<double>(to.wall - from.wall).count(),
            to.all_threads - from.all_threads, to.scan_thread - from.scan_thread};
  }
};

// The lines of the bridge's wire, written as it writes them: each on its own under one lock and
// flushed at once, here into /dev/null.
class NullWire {
 public:
  NullWire() : file_(std::fopen("/dev/null", "w")) {
    if (file_ == nullptr) die("open /dev/null");
  }
  ~NullWire() { std::fclose(file_); }
  NullWire(const NullWire&) = delete;
  NullWire& operator=(const NullWire&) = delete;

  WireWriter writer() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fputc('\n', file_);
      std::fflush(file_);
    };
  }

 private:
  std::FILE* file_;
  std::mutex mutex_;
};

// Between the scanner and the scan command's sinks: notes where the scan stood when the first size
// came, the end of the project walk, and passes every event on.
class WalkEndSink final : public ScanEventSink {
 public:
  WalkEndSink(clockid_t scan_thread, ScanEventSink& next)
      : scan_thread_(scan_thread), next_(next) {}

  void send(ScanEvent event) override {
    if (std::holds_alternative<ScanEvent::SizeCalculated>(event.value) &&
        !first_size_seen_.exchange(true)) {
      first_size_ = Reading::now(scan_thread_);
    }
    next_.send(std::move(event));
  }
  // Where the scan stood at its first size, or `otherwise` when it measured nothing.
  Reading walk_end(const Reading& otherwise) const {
    return first_size_seen_ ? first_size_ : otherwise;
  }

 private:
  clockid_t scan_thread_;
  ScanEventSink& next_;
  std::atomic<bool> first_size_seen_{false};
  Reading first_size_;  // written once, before the scan's end is read
};

fs::path g_root;
void remove_tree() {
  std::error_code error;
  if (!g_root.empty()) fs::remove_all(g_root, error);
}

// The median of each figure over the rounds.
Step median_step(const std::vector<Step>& steps) {
  std::vector<double> wall, all, own;
  for (const Step& step : steps) {
    wall.push_back(step.wall);
    all.push_back(step.all_threads);
    own.push_back(step.scan_thread);
  }
  return {median(wall), median(all), median(own)};
}

void run_case(const char* title, const fs::path& root, const ScanInput& input, int rounds) {
  const std::vector<fs::path> projects = {root / "projects"};
  clockid_t this_thread{};
  if (::pthread_getcpuclockid(::pthread_self(), &this_thread) != 0) die("pthread_getcpuclockid");
  std::vector<Step> walk, sizes, registration, answer;
  std::size_t locations = 0;
  std::size_t answer_bytes = 0;
  for (int round = 0; round <= rounds; ++round) {  // the first one warms the cache
    AppState state;
    NullWire wire;
    const std::unique_ptr<Invocation> call = make_wire_invocation(WireRequest{}, wire.writer());
    auto channel = call->open_channel({{"channel", 1u}});
    if (!channel) die("channel");
    ThrottledEmitter emitter(**channel);
    UnwritableLocationSink checked(emitter);
    WalkEndSink sink(this_thread, checked);
    const Reading start = Reading::now(this_thread);
    ScanResult result = run_scan(input, projects, 5, {}, sink);
    emitter.flush();
    const Reading scanned = Reading::now(this_thread);
    leave_out_unwritable_locations(result);
    register_found_locations(state, result.locations);
    const Reading registered = Reading::now(this_thread);
    sort_locations_by_size(result.locations);
    auto text = serialize_scan_result(result);
    if (!text) die("serialize");
    locations = result.locations.size();
    answer_bytes = text->size();
    call->resolve(std::move(*text));
    const Reading written = Reading::now(this_thread);
    if (round == 0) continue;
    const Reading walked = sink.walk_end(scanned);
    walk.push_back(Step::between(start, walked));
    sizes.push_back(Step::between(walked, scanned));
    registration.push_back(Step::between(scanned, registered));
    answer.push_back(Step::between(registered, written));
  }
  std::printf(
      "%s: %zu locations, an answer of %zu bytes; medians of %d rounds, load average %s (%u "
      "cores):\n",
      title, locations, answer_bytes, rounds, load_average().c_str(),
      std::thread::hardware_concurrency());
  std::printf("  %-14s %10s %16s %16s\n", "", "time", "cpu, all threads", "cpu, scan thread");
  const auto print_step = [](const char* label, const std::vector<Step>& steps) {
    const Step step = median_step(steps);
    std::printf("  %-14s %7.1f ms %13.1f ms %13.1f ms\n", label, step.wall * 1000,
                step.all_threads * 1000, step.scan_thread * 1000);
  };
  print_step("project walk", walk);
  print_step("sizes", sizes);
  print_step("registration", registration);
  print_step("answer", answer);
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A run of the bridge that found every project and answered.
void check_bridge_scan(const ChildRun& run) {
  const std::size_t found = count_of(run.output, R"("type":"found")");
  if (!run.ok || found != kOneFolderProjects ||
      run.output.find(R"({"id":2,"ok":{"locations":[)") == std::string::npos) {
    std::fprintf(stderr, "bench: kestrum-bridge did not scan the folder (%zu found)\n", found);
    std::exit(1);
  }
}

// The folder of 50000 projects scanned by kestrum-bridge as a whole, in turn with the limit walker.
void compare_bridge_with_limit_walker(const fs::path& root, const std::string& limit_walker,
                                      int rounds) {
  // The bridge's resources and requests, beside the tree, not in it.
  const fs::path bridge_files = g_root / "bridge";
  fs::create_directories(bridge_files / "rules");
  write_file(bridge_files / "rules" / "cache_rules.yaml", kNodeModulesRulesFile);
  const nlohmann::json scan = {{"id", 2},
                               {"cmd", "scan"},
                               {"args",
                                {{"onEvent", {{"channel", 1}}},
                                 {"projectPaths", {(root / "projects").native()}},
                                 {"maxDepth", 5},
                                 {"excludePatterns", nlohmann::json::array()}}}};
  const std::string requests = bridge_files / "requests";
  write_file(requests, R"({"id":1,"cmd":"init_rules"})"
                       "\n" +
                           scan.dump() + "\n");
  const std::vector<std::string> bridge = {KESTRUM_BRIDGE_PROGRAM, "--resources",
                                           bridge_files.native()};
  const std::vector<std::string> walker = {limit_walker, (root / "projects").native()};

  // Once each, untimed, to warm the cache; the bridge's output is read back to check it (and let
  // go before the timed runs, which would count it in their peak memory).
  check_bridge_scan(run_timed(bridge, ChildOutput::Whole, requests));
  const bool with_limit = !limit_walker.empty();
  if (with_limit && !run_timed(walker, ChildOutput::Discarded).ok) die("limit walker");

  std::vector<double> bridge_seconds, walker_seconds;
  long bridge_peak_kib = 0, walker_peak_kib = 0;
  const std::string load_before = load_average();
  for (int round = 0; round < rounds; ++round) {
    const ChildRun ours = run_timed(bridge, ChildOutput::Discarded, requests);
    if (!ours.ok) die("kestrum-bridge");
    bridge_seconds.push_back(ours.seconds);
    bridge_peak_kib = std::max(bridge_peak_kib, ours.peak_kib);
    if (!with_limit) continue;
    const ChildRun reference = run_timed(walker, ChildOutput::Discarded);
    if (!reference.ok) die("limit walker");
    walker_seconds.push_back(reference.seconds);
    walker_peak_kib = std::max(walker_peak_kib, reference.peak_kib);
  }
  std::printf(
      "one folder of 50000 projects, the whole run of kestrum-bridge (init_rules and scan, its "
      "output to /dev/null)%s; medians of %d rounds, load average %s before, %s after (%u "
      "cores):\n",
      with_limit ? " in turn with the limit walker" : "", rounds, load_before.c_str(),
      load_average().c_str(), std::thread::hardware_concurrency());
  const auto print_row = [](const char* label, const std::vector<double>& seconds, long peak_kib) {
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    std::printf("  %-16s %8.3f s (%.3f to %.3f s), peak RSS %.1f MB\n", label, median(seconds),
                *low, *high, static_cast<double>(peak_kib) / 1024.0);
  };
  print_row("kestrum-bridge", bridge_seconds, bridge_peak_kib);
  if (!with_limit) {
    std::printf(
        "  no limit walker was given: kestrum-bridge was timed alone and there is no target "
        "line\n");
    return;
  }
  print_row("limit walker", walker_seconds, walker_peak_kib);
  const double ratio = median(bridge_seconds) / median(walker_seconds);
  std::printf("target: kestrum-bridge at most 4 x the limit walker: %.2f x (%s)\n", ratio,
              ratio <= 4.0 ? "met" : "missed");
}

// The temporary folder of the run, removed at its end.
void make_run_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrum-list-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  g_root = pattern;
  std::atexit(remove_tree);
}

// The programs are timed first: a child's peak memory counts what it shared with this process
// when it was forked, which is little only before the scans in this process.
int run_one_folder_only(const fs::path& root, const std::string& limit_walker, int rounds) {
  make_run_folder();
  compare_bridge_with_limit_walker(root, limit_walker, rounds);
  run_case("one folder of 50000 projects", root, node_modules_input(), rounds);
  return 0;
}

int run(const std::string& limit_walker, int rounds) {
  make_run_folder();
  make_folder(g_root / "list");
  build_list_tree(g_root / "list");
  make_folder(g_root / "one-folder");
  build_one_folder_tree(g_root / "one-folder");
  compare_bridge_with_limit_walker(g_root / "one-folder", limit_walker, rounds);
  run_case("the list tree", g_root / "list", list_scan_input(g_root / "list"), rounds);
  run_case("one folder of 50000 projects", g_root / "one-folder", node_modules_input(), rounds);
  return 0;
}

}  // namespace
}  // namespace kestrum::bench

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--build-one-folder") {
    kestrum::bench::build_one_folder_tree(args[1]);
    return 0;
  }
  int rounds = 5;
  std::string limit_walker;
  std::optional<std::filesystem::path> one_folder;
  bool usable = args.size() % 2 == 0;
  for (std::size_t i = 0; usable && i < args.size(); i += 2) {
    if (args[i] == "--rounds") {
      rounds = std::max(1, std::atoi(args[i + 1].c_str()));
    } else if (args[i] == "--limit-walker") {
      limit_walker = args[i + 1];
    } else if (args[i] == "--one-folder") {
      one_folder = args[i + 1];
    } else {
      usable = false;
    }
  }
  if (!usable) {
    std::fprintf(stderr,
                 "usage: %s [--rounds N] [--limit-walker PATH] [--one-folder ROOT]\n"
                 "       %s --build-one-folder ROOT\n",
                 argv[0], argv[0]);
    return 2;
  }
  return one_folder ? kestrum::bench::run_one_folder_only(*one_folder, limit_walker, rounds)
                    : kestrum::bench::run(limit_walker, rounds);
}
