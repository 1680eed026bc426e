// The rules benchmark: how long loading a rules file takes, and how much memory its tree needs,
// from the shipped file up to files far larger than any real one. It is what the size limit on
// the rules file rests on. Run on demand (`make bench`), never by the tests.
//
//   kestrum_rules_bench [Google Benchmark flags, e.g. --benchmark_filter=Load]
//
// The inputs, each written once to a temporary file:
//   shipped      native/rules/cache_rules.yaml as it ships
//   rules-like   the shipped file followed by copies of its categories under new keys, to the
//                size given (a realistic file, only larger)
//   dense        one category holding a flow sequence of one-letter scalars: the most nodes a
//                byte of text can make, the worst case for the tree's memory
//
// "peak_heap_MiB" is the most heap memory that one load (or one tree) held at a time, counted by
// this program's operator new; what the YAML parser allocates itself is not in it. Times are the
// mean of a few rounds: the first pays for fresh memory pages, which costs far more on some
// machines (virtual ones above all) than on others.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "rules/rules.hpp"
#include "rules/yaml_document.hpp"

namespace kestrum::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

std::string shipped_text() {
  std::ifstream in(KESTRUM_SHIPPED_RULES, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    std::fprintf(stderr, "cannot read %s\n", KESTRUM_SHIPPED_RULES);
    std::exit(1);
  }
  return text.str();
}

bool is_declared_key(std::string_view line) {
  return line.starts_with("version:") || line.starts_with("project_artifacts:") ||
         line.starts_with("managed_caches:");
}

// The shipped file, then its categories again and again under keys of their own, as many copies
// as fit in `size` bytes.
std::string rules_like_text(std::size_t size) {
  const std::string shipped = shipped_text();
  std::string text = shipped;
  for (int copy = 1;; ++copy) {
    std::istringstream lines(shipped);
    std::string categories;
    bool in_category = false;
    for (std::string line; std::getline(lines, line);) {
      const bool top_level = !line.empty() && line[0] != ' ' && line[0] != '#';
      if (top_level) {
        in_category = !is_declared_key(line);
        if (in_category) line.insert(line.find(':'), "_" + std::to_string(copy));
      }
      if (in_category) categories += line + "\n";
    }
    if (text.size() + categories.size() > size) return text;
    text += categories;
  }
}

std::string dense_text(std::size_t size) {
  std::string text = "version: 2\nnotes: [";
  while (text.size() + 3 < size)
    text += "a,";
  return text + "a]\n";
}

// The heap held through operator new, now and at its peak since the last reset.
std::atomic<std::size_t> heap_now{0};
std::atomic<std::size_t> heap_peak{0};

void reset_heap_peak() {
  heap_peak = heap_now.load();
}

// A temporary file that holds one input for the benchmark's run.
class InputFile {
 public:
  explicit InputFile(const std::string& text)
      : path_(fs::temp_directory_path() / ("kestrum-rules-bench-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter_++) + ".yaml")) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~InputFile() {
    std::error_code ignored;  // a leftover temporary file is harmless
    fs::remove(path_, ignored);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

void report(benchmark::State& state, std::size_t bytes, std::size_t heap_before) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_MiB"] = static_cast<double>(bytes) / kMiB;
  state.counters["peak_heap_MiB"] = static_cast<double>(heap_peak - heap_before) / kMiB;
}

// The whole load: reading the file, its tree, the records and the categories.
void load_file(benchmark::State& state, const std::string& text) {
  const InputFile file(text);
  const std::size_t heap_before = heap_now;
  reset_heap_peak();
  for (auto _ : state) {
    auto rules = load_cache_rules(file.path());
    if (!rules) {
      state.SkipWithError(rules.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(rules);
  }
  report(state, text.size(), heap_before);
}

// Only the tree of the document, whatever the size limit on the file.
void read_document(benchmark::State& state, const std::string& text) {
  const std::size_t heap_before = heap_now;
  reset_heap_peak();
  for (auto _ : state) {
    const yaml::Document document = yaml::parse_document(text);
    if (document.fault) {
      state.SkipWithError(document.describe(*document.fault).c_str());
      return;
    }
    benchmark::DoNotOptimize(document.root);
  }
  report(state, text.size(), heap_before);
}

void BM_LoadShippedRules(benchmark::State& state) {
  load_file(state, shipped_text());
}

void BM_LoadRulesLike(benchmark::State& state) {
  load_file(state, rules_like_text(static_cast<std::size_t>(state.range(0))));
}

void BM_ReadDocumentRulesLike(benchmark::State& state) {
  read_document(state, rules_like_text(static_cast<std::size_t>(state.range(0))));
}

void BM_LoadDense(benchmark::State& state) {
  load_file(state, dense_text(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(BM_LoadShippedRules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRulesLike)
    ->Arg(kMiB)
    ->Arg(static_cast<std::int64_t>(kMaxRulesFileSize))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ReadDocumentRulesLike)
    ->Arg(kMiB)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LoadDense)
    ->Arg(kMiB)
    ->Arg(static_cast<std::int64_t>(kMaxRulesFileSize))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace kestrum::bench

// Counting operator new and delete for peak_heap_MiB. They take their blocks from malloc, which
// the compiler cannot see from operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  using kestrum::bench::heap_now;
  using kestrum::bench::heap_peak;
  const std::size_t now = heap_now += ::malloc_usable_size(block);
  std::size_t peak = heap_peak;
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void operator delete(void* block) noexcept {
  if (!block) return;
  kestrum::bench::heap_now -= ::malloc_usable_size(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

BENCHMARK_MAIN();
