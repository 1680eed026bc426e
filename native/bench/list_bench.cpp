// The benchmark of many small locations, on two trees: 20000 project artifacts of a file each (the
// shape of the window program's list benchmark, e2e/bench/trees.ts), and one folder of 50000
// projects, each a package.json beside a node_modules with one package. Each is scanned as the
// scan command does it, each step timed on its own: the project walk (to its last "found"), the
// size phase (to "completed"), the registration of what it found (their canonical paths) and the
// writing of its answer.
//
//   kestrum_list_bench [--rounds N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/app_state.hpp"
#include "commands/scan_command.hpp"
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

// 50000 JavaScript projects side by side in one folder, as the issue of slow scans had them.
void build_one_folder_tree(const fs::path& root) {
  const fs::path projects = root / "projects";
  make_folder(projects);
  for (int i = 0; i < kOneFolderProjects; ++i) {
    const fs::path project = projects / fmt::format("project-{}", i);
    make_folder(project);
    write_file(project / "package.json", "{}\n");
    make_folder(project / "node_modules");
    make_folder(project / "node_modules" / "left-pad");
    write_file(project / "node_modules" / "left-pad" / "index.js", "x");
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

// A rules file that knows only node_modules.
ScanInput node_modules_input() {
  CacheRules rules;
  rules.project_artifacts = {artifact("node_modules", "low", "package.json")};
  return ScanInput{std::move(rules), "linux"};
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes every event as the scan command's sink would, and notes when the last "found" came.
class SerializingSink final : public ScanEventSink {
 public:
  explicit SerializingSink(Clock::time_point start) : start_(start) {}
  void send(ScanEvent event) override {
    (void)serialize_scan_event(event);
    if (std::holds_alternative<ScanEvent::Found>(event.value)) last_found_ = seconds_since(start_);
  }
  double last_found() const { return last_found_; }

 private:
  Clock::time_point start_;
  std::atomic<double> last_found_{0};  // "found" comes from the scan's thread only
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

fs::path g_root;
void remove_tree() {
  std::error_code error;
  if (!g_root.empty()) fs::remove_all(g_root, error);
}

void run_case(const char* title, const fs::path& root, const ScanInput& input, int rounds) {
  const std::vector<fs::path> projects = {root / "projects"};
  std::vector<double> walk, sizes, registration, answer;
  std::size_t locations = 0;
  std::size_t answer_bytes = 0;
  for (int round = 0; round <= rounds; ++round) {  // the first one warms the cache
    AppState state;
    auto start = Clock::now();
    SerializingSink sink(start);
    ScanResult result = run_scan(input, projects, 5, {}, sink);
    const double scanned = seconds_since(start);
    start = Clock::now();
    register_found_locations(state, result.locations);
    const double registered = seconds_since(start);
    start = Clock::now();
    sort_locations_by_size(result.locations);
    auto text = serialize_scan_result(result);
    const double written = seconds_since(start);
    if (!text) die("serialize");
    locations = result.locations.size();
    answer_bytes = text->size();
    if (round == 0) continue;
    walk.push_back(sink.last_found());
    sizes.push_back(scanned - sink.last_found());
    registration.push_back(registered);
    answer.push_back(written);
  }
  std::printf("%s: %zu locations, an answer of %zu bytes; medians of %d rounds:\n", title,
              locations, answer_bytes, rounds);
  std::printf("  project walk   %8.1f ms\n", median(walk) * 1000);
  std::printf("  sizes          %8.1f ms\n", median(sizes) * 1000);
  std::printf("  registration   %8.1f ms\n", median(registration) * 1000);
  std::printf("  answer         %8.1f ms\n", median(answer) * 1000);
}

int run(int rounds) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrum-list-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  g_root = pattern;
  std::atexit(remove_tree);
  make_folder(g_root / "list");
  build_list_tree(g_root / "list");
  run_case("the list tree", g_root / "list", list_scan_input(g_root / "list"), rounds);
  make_folder(g_root / "one-folder");
  build_one_folder_tree(g_root / "one-folder");
  run_case("one folder of 50000 projects", g_root / "one-folder", node_modules_input(), rounds);
  return 0;
}

}  // namespace
}  // namespace kestrum::bench

int main(int argc, char** argv) {
  int rounds = 5;
  if (argc == 3 && std::string(argv[1]) == "--rounds") {
    rounds = std::max(1, std::atoi(argv[2]));
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
    return 2;
  }
  return kestrum::bench::run(rounds);
}
