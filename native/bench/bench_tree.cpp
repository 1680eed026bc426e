/*
 * Builds a fixed benchmark tree of folders and sparse files below a root folder and returns the
 * counts of what it made, then supplies the scan rules and project path that a scan of that tree
 * uses. Every step works relative to an open folder descriptor and stops the program on its first
 * failure. One pseudo-random state runs through every file of every folder, so the lengths, and
 * with them the byte total, depend on the order of the calls: the cache first, then the projects
 * in index order.
 */
#include "bench_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace kestrum::bench {
namespace {

namespace fs = std::filesystem;

// Reports through errno, so it is called right after the failing system call, before anything else
// can change errno.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A folder made and opened relative to `parent`; the descriptor is the caller's to close.
int make_folder(int parent, const std::string& name, TreeShape& shape) {
  // mkdirat fails when the name already exists, which is why the root has to start empty.
  if (::mkdirat(parent, name.c_str(), 0755) != 0) die("mkdir " + name);
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open " + name);
  ++shape.folders;
  return fd;
}

// The same lengths every run: a small linear congruential sequence.
std::uint64_t next_length(std::uint64_t& state) {
  // The fixed seed in build_bench_tree makes this sequence, and so the lengths, the same on every
  // run.
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  // The high bits are taken and reduced to a length from 0 to 16383 bytes.
  return (state >> 33) % 16384;
}

void make_file(int folder, const std::string& name, std::uint64_t length, TreeShape& shape) {
  // With O_EXCL, a name that already exists is a failure rather than a file that gets overwritten.
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) die("create " + name);
  // Extending an empty file with ftruncate sets its logical length without writing any data, which
  // is what makes the file sparse.
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) die("size " + name);
  ::close(fd);
  ++shape.files;
  shape.bytes += length;
}

void make_files(int folder, int count, std::uint64_t& state, TreeShape& shape) {
  for (int i = 0; i < count; ++i)
    make_file(folder, fmt::format("f{:02}", i), next_length(state), shape);
}

// The cache holds 1 + 100 + 10000 folders and 10000 x 15 = 150000 files.
void build_cache(int root, std::uint64_t& state, TreeShape& shape) {
  const int cache = make_folder(root, "cache", shape);
  for (int a = 0; a < 100; ++a) {
    const int outer = make_folder(cache, fmt::format("c{:02}", a), shape);
    for (int b = 0; b < 100; ++b) {
      const int inner = make_folder(outer, fmt::format("s{:02}", b), shape);
      make_files(inner, 15, state, shape);
      ::close(inner);
    }
    ::close(outer);
  }
  ::close(cache);
}

// Each project holds 54 folders (itself, src, node_modules, 50 packages and .bin) and 752 counted
// files. The symlinks and the hard link go around make_file, so they are not added to shape.
void build_project(int projects, int index, std::uint64_t& state, TreeShape& shape) {
  const int project = make_folder(projects, fmt::format("p{:03}", index), shape);
  make_file(project, "package.json", 400, shape);
  const int src = make_folder(project, "src", shape);
  make_file(src, "index.js", 1200, shape);
  ::close(src);
  const int modules = make_folder(project, "node_modules", shape);
  for (int p = 0; p < 50; ++p) {
    const int package = make_folder(modules, fmt::format("pkg{:02}", p), shape);
    make_files(package, 15, state, shape);
    ::close(package);
  }
  // What package managers leave besides: links to scripts, and a file under two names.
  const int bin = make_folder(modules, ".bin", shape);
  for (int l = 0; l < 3; ++l) {
    // The relative target is resolved from .bin, so ../pkg00/f00 names node_modules/pkg00/f00.
    if (::symlinkat(fmt::format("../pkg{:02}/f00", l).c_str(), bin,
                    fmt::format("tool{}", l).c_str()) != 0) {
      die("symlink");
    }
  }
  ::close(bin);
  // linkat needs pkg00/f01 to exist already, so this line has to come after the package loop.
  if (::linkat(modules, "pkg00/f01", modules, "pkg00-f01-again", 0) != 0) die("link");
  ::close(modules);
  ::close(project);
}

}  // namespace

// In total: 10101 cache folders, the projects folder and 200 x 54 project folders make 20902
// folders, and 150000 + 200 x 752 make 300400 files.
TreeShape build_bench_tree(const fs::path& root) {
  TreeShape shape;
  std::uint64_t state = 20240601;
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) die("open " + root.native());
  build_cache(top, state, shape);
  const int projects = make_folder(top, "projects", shape);
  for (int i = 0; i < 200; ++i)
    build_project(projects, i, state, shape);
  ::close(projects);
  ::close(top);
  return shape;
}

ScanInput bench_scan_input(const fs::path& root) {
  GlobalCacheRule cache;
  cache.path = (root / "cache").native();
  cache.name = "Bench cache";
  cache.risk = "low";
  cache.description = "Half of the tree in one location";
  cache.recursive_scan = true;
  // A copy of the cache rule whose path the tree builder never creates.
  GlobalCacheRule missing = cache;
  missing.path = (root / "not-there").native();

  ProjectArtifactRule node_modules;
  node_modules.pattern = "node_modules";
  node_modules.name = "Node modules";
  node_modules.risk = "low";
  node_modules.description = "Installed packages";
  node_modules.indicators = std::vector<std::string>{"package.json"};
  ProjectArtifactRule target = node_modules;
  target.pattern = "target";
  target.indicators = std::vector<std::string>{"Cargo.toml"};
  // A glob rule with no indicators. The builder makes no folder that ends in .egg-info or is named
  // target.
  ProjectArtifactRule egg_info = node_modules;
  egg_info.pattern = "*.egg-info";
  egg_info.glob_pattern = true;
  egg_info.indicators = std::nullopt;

  CacheRules rules;
  rules.category_sections["bench"].rules = {cache, missing};
  rules.project_artifacts = {target, egg_info, node_modules};
  return ScanInput{std::move(rules), "linux"};
}

std::vector<fs::path> bench_project_paths(const fs::path& root) {
  return {root / "projects"};
}

}  // namespace kestrum::bench
