// The container strategy against fake `docker` and `sudo` programs placed first on PATH
// (tests/data/fake-docker), and once against the real client when it is installed.
#include "strategies/docker.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "strategies/docker_detail.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::ScopedEnv;

// Folder holding the fake `docker` and `sudo` programs. The macro must be a string literal, since
// it is joined to the suffix at compile time.
constexpr const char* kFakeDockerFolder = KESTRUM_TEST_DATA_DIR "/fake-docker";

// Falls back to "/usr/bin:/bin" when PATH is unset, so there is still something to append after
// the fake folder.
std::string current_path_variable() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

// Present puts the fake client on PATH; Missing leaves only the fake sudo there.
enum class Client { Present, Missing };

// One scenario of the fake client: the answers it gives and the calls it records.
class FakeDocker {
 public:
  // dir_ points the fake at this scenario's folder, where it reads its answers and records its
  // calls. path_ puts the fake folder ahead of everything else in the PATH lookup.
  explicit FakeDocker(Client client = Client::Present)
      : dir_("FAKE_DOCKER_DIR", scenario_.root().string()),
        path_("PATH", client == Client::Present
                          ? std::string(kFakeDockerFolder) + ":" + current_path_variable()
                          : sudo_only_folder()) {}

  // What the client says to the call NAME (see the fake's own comment); `status` may be "kill".
  void answer(const std::string& name, std::string_view out, std::string_view status = "0",
              std::string_view err = "") const {
    // Each answer is three files named after the call, e.g. "info.out" for `docker info` and
    // "sudo-info.out" for the same call through sudo.
    scenario_.text_file(name + ".out", out);
    scenario_.text_file(name + ".err", err);
    scenario_.text_file(name + ".status", status);
  }
  // A failed call: no output, exit status 1 and "failed" on standard error.
  void fail(const std::string& name) const { answer(name, "", "1", "failed\n"); }

  // One entry per command the fake ran, in order. If the calls file is absent, the stream fails to
  // open and the result is empty, which the tests expecting no calls rely on.
  Strings calls() const {
    Strings lines;
    std::ifstream in(scenario_ / "calls");
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  // A search path with the fake sudo and no client at all (not even the machine's own).
  std::string sudo_only_folder() const {
    // Only sudo is copied, so the returned PATH holds neither the fake client nor the machine's
    // own docker.
    const fs::path bin = scenario_.dir("bin");
    fs::copy_file(fs::path(kFakeDockerFolder) / "sudo", bin / "sudo");
    return bin.string();
  }

  // scenario_ is declared before dir_ and path_, so it is built before their initializers read its
  // root and copy into it, and it is destroyed after them.
  testing::TempTree scenario_;
  ScopedEnv dir_;
  ScopedEnv path_;
};

// Collects the strategy's log records as "LEVEL message" lines.
class LogCapture {
 public:
  // Registers a logger under the strategy's log target name; the expected lines in these tests
  // show that the strategy's records land in stream_ through it.
  LogCapture()
      : logger_(std::make_shared<spdlog::logger>(
            std::string(docker_detail::kLogTarget),
            std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_))) {
    // "%l %v" prints the level name and the message, e.g. "info Docker probe: CLI not available".
    logger_->set_pattern("%l %v");
    // spdlog refuses a second logger under a name already taken, so only one LogCapture may exist
    // at a time. The destructor's drop frees the name for the next one.
    spdlog::register_logger(logger_);
  }
  ~LogCapture() { spdlog::drop(std::string(docker_detail::kLogTarget)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  Strings lines() const {
    Strings lines;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

 private:
  // stream_ is declared before logger_, so the sink's stream exists when the logger is built and
  // outlives it on destruction.
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> logger_;
};

// Command lines exactly as the fake records them, one per line of its calls file.
const std::string kVersion = "docker --version";
const std::string kInfo = "docker info --format {{json .}}";
const std::string kSudoInfo = "sudo -n docker info --format {{json .}}";
const std::string kDiskUsage = "docker system df --format {{json .}}";
const std::string kSudoDiskUsage = "sudo -n docker system df --format {{json .}}";
const std::string kDangling = "docker image ls -f dangling=true --format {{.Size}}";
const std::string kSudoDangling = "sudo -n docker image ls -f dangling=true --format {{.Size}}";

// Only the exact lowercase name yields a strategy. Another case, a trailing space, empty text or
// another engine all give null.
TEST(GetStrategy, KnowsOnlyDocker) {
  EXPECT_NE(dynamic_cast<DockerStrategy*>(get_strategy("docker").get()), nullptr);
  for (const std::string name : {"Docker", "docker ", "", "podman"}) {
    EXPECT_TRUE(get_strategy(name) == nullptr) << name;
  }
}

TEST(StrategyErrorText, PrefixesEachKind) {
  EXPECT_EQ((StrategyError{StrategyError::Kind::NotAvailable, "x"}.display()), "Not available: x");
  EXPECT_EQ((StrategyError{StrategyError::Kind::CommandFailed, "y"}.display()),
            "Command failed: y");
  EXPECT_EQ((StrategyError{StrategyError::Kind::ParseError, "z"}.display()), "Parse error: z");
}

// With no client on PATH the probe stops before any call, so sudo is never tried either.
TEST(DockerProbe, WithoutTheClientIsUnavailableAndNeverTriesSudo) {
  FakeDocker docker(Client::Missing);
  LogCapture log;
  EXPECT_EQ(DockerStrategy().probe(), Availability::Unavailable);
  EXPECT_EQ(docker.calls(), Strings{});
  EXPECT_EQ(log.lines(), Strings{"info Docker probe: CLI not available"});
}

// A failing `docker --version` ends the probe after that single call, with the same log line as a
// missing client.
TEST(DockerProbe, FailingVersionCheckIsUnavailable) {
  FakeDocker docker;
  docker.fail("version");
  LogCapture log;
  EXPECT_EQ(DockerStrategy().probe(), Availability::Unavailable);
  EXPECT_EQ(docker.calls(), Strings{kVersion});
  EXPECT_EQ(log.lines(), Strings{"info Docker probe: CLI not available"});
}

// Each case sets what `docker info` and its sudo retry return, and checks the availability and the
// calls made. Sudo is tried only when the direct info exits non-zero.
TEST(DockerProbe, AnswerDependsOnWhoAnswersInfoAndWhatItSays) {
  struct Case {
    std::string name;
    std::string info_status;
    std::string info_out;
    std::string sudo_status;
    std::string sudo_out;
    Availability expected;
    Strings calls;
  };
  // A well-formed info answer.
  const std::string ok = R"({"ServerVersion":"28.2.2"})";
  // Output counts only after exit status 0, so a non-zero exit discards even good output ("both
  // fail"). White space alone counts as content. An empty answer, or one mentioning server errors
  // or a failed connection, is Unavailable with no sudo retry, and those phrases match
  // case-sensitively. A non-empty answer given only through sudo means NeedsElevation.
  const std::vector<Case> cases = {
      {"direct", "0", ok, "1", "", Availability::Available, {kVersion, kInfo}},
      {"white space is content", "0", " \n", "1", "", Availability::Available, {kVersion, kInfo}},
      {"through sudo",
       "1",
       "",
       "0",
       ok,
       Availability::NeedsElevation,
       {kVersion, kInfo, kSudoInfo}},
      {"both fail", "1", ok, "1", ok, Availability::Unavailable, {kVersion, kInfo, kSudoInfo}},
      {"server errors",
       "0",
       R"({"ServerErrors":["down"]})",
       "0",
       ok,
       Availability::Unavailable,
       {kVersion, kInfo}},
      {"cannot connect",
       "0",
       "Cannot connect to the Docker daemon",
       "0",
       ok,
       Availability::Unavailable,
       {kVersion, kInfo}},
      {"case counts",
       "0",
       "cannot connect; serverErrors",
       "0",
       ok,
       Availability::Available,
       {kVersion, kInfo}},
      {"empty", "0", "", "0", ok, Availability::Unavailable, {kVersion, kInfo}},
      {"empty through sudo",
       "1",
       "",
       "0",
       "",
       Availability::Unavailable,
       {kVersion, kInfo, kSudoInfo}},
  };
  // Each case gets a fresh fake and a fresh log capture, so no answers or calls carry over between
  // cases.
  for (const Case& c : cases) {
    FakeDocker docker;
    docker.answer("version", "Docker version 28.2.2\n");
    docker.answer("info", c.info_out, c.info_status);
    docker.answer("sudo-info", c.sudo_out, c.sudo_status);
    LogCapture log;
    EXPECT_EQ(DockerStrategy().probe(), c.expected) << c.name;
    EXPECT_EQ(docker.calls(), c.calls) << c.name;
    // Exactly one log line per probe, naming the result through availability_name.
    EXPECT_EQ(log.lines(),
              Strings{"info Docker probe: " + std::string(availability_name(c.expected))})
        << c.name;
  }
}

// Runs against the real client only when an executable `docker` is on PATH. It expects
// Unavailable, so it requires that no daemon is reachable on the test machine.
TEST(DockerProbe, RealClientWithoutADaemonIsUnavailable) {
  bool installed = false;
  std::istringstream path(current_path_variable());
  // Splits PATH on ':' and skips empty entries.
  for (std::string dir; std::getline(path, dir, ':');) {
    if (!dir.empty() && ::access((fs::path(dir) / "docker").c_str(), X_OK) == 0) installed = true;
  }
  if (!installed) GTEST_SKIP() << "no docker client on PATH";
  EXPECT_EQ(DockerStrategy().probe(), Availability::Unavailable);
}

// Options in the order the strategy lists them, with fixed ids, labels, descriptions and risk
// levels. Only the five byte sizes vary between tests.
std::vector<CleanupOption> expected_options(std::uint64_t dangling, std::uint64_t build_cache,
                                            std::uint64_t containers, std::uint64_t images,
                                            std::uint64_t volumes) {
  return {
      {"dangling_images", "Dangling images",
       "Remove untagged images not referenced by any container", dangling, RiskLevel::Low},
      {"build_cache", "Build cache", "Remove BuildKit layer cache", build_cache, RiskLevel::Low},
      {"stopped_containers", "Stopped containers", "Remove exited containers and their logs",
       containers, RiskLevel::Medium},
      {"all_unused_images", "All unused images",
       "Remove all images not used by a running container", images, RiskLevel::Medium},
      {"unused_volumes", "Unused volumes",
       "Remove volumes not attached to any container (may contain data)", volumes, RiskLevel::High},
  };
}

TEST(DockerCleanupOptions, SizesFromDiskUsageAndDanglingImages) {
  FakeDocker docker;
  // Exercises the disk-usage parser with several awkward inputs. CRLF endings, blank lines and
  // padding around a line are tolerated. A later line of a type overrides an earlier one, and type
  // names are case-sensitive. Lines that are not objects or have no string Type are ignored, and
  // "(none)" reads as 0.
  const std::string disk_usage =
      "{\"Type\":\"Images\",\"Reclaimable\":\"1.2GB (50%)\",\"Size\":\"2.4GB\"}\r\n"
      "\n"
      "  {\"Type\":\"Containers\",\"Reclaimable\":\"2kB\"}  \n"
      "{\"Type\":\"Build Cache\",\"Reclaimable\":\"512MiB\"}\n"
      "{\"Type\":\"Local Volumes\",\"Reclaimable\":\"(none)\"}\n"
      "{\"Type\":\"Images\",\"Reclaimable\":\"1.5GB\"}\n"  // the last line of a type wins
      "{\"Type\":\"images\",\"Reclaimable\":\"9GB\"}\n"    // other types are ignored
      "[1, 2]\n"
      "{\"Reclaimable\":\"7GB\"}\n"
      "{\"Type\":7,\"Reclaimable\":\"7GB\"}";
  docker.answer("system-df", disk_usage);
  // Dangling sizes are summed line by line, skipping blank lines and carriage returns: 1.5MB +
  // 100kB + 2B = 1,500,000 + 100,000 + 2 = 1,600,002.
  docker.answer("dangling", "1.5MB\r\n\r\n\n100kB\n  \n2B");
  LogCapture log;

  auto options = DockerStrategy().get_cleanup_options();
  ASSERT_TRUE(options) << options.error().display();
  // Build cache 512MiB = 512 × 1,048,576 = 536,870,912. Containers 2kB = 2,000. Images take the
  // later 1.5GB line. Volumes "(none)" give 0.
  EXPECT_EQ(*options, expected_options(1'600'002, 536'870'912, 2'000, 1'500'000'000, 0));
  EXPECT_EQ(docker.calls(), (Strings{kDiskUsage, kDangling}));
  // A single log line carries the dangling total and the raw disk-usage output passed through
  // quote_text.
  EXPECT_EQ(log.lines(), Strings{"info Docker get_cleanup_options: dangling_size=1600002, "
                                 "df_stdout=" +
                                 quote_text(disk_usage)});
}

// A Reclaimable that is a number, or is missing, counts as 0, and here it overrides the earlier
// "3GB" for images. Failing dangling queries, direct and through sudo, also give 0 rather than an
// error.
TEST(DockerCleanupOptions, ReclaimableThatIsNoTextCountsAsZero) {
  FakeDocker docker;
  docker.answer("system-df",
                "{\"Type\":\"Images\",\"Reclaimable\":\"3GB\"}\n"
                "{\"Type\":\"Images\",\"Reclaimable\":12345}\n"
                "{\"Type\":\"Containers\"}\n"
                "{\"Type\":\"Build Cache\",\"Reclaimable\":\"4GB\"}\n");
  docker.fail("dangling");
  docker.fail("sudo-dangling");
  auto options = DockerStrategy().get_cleanup_options();
  ASSERT_TRUE(options) << options.error().display();
  EXPECT_EQ(*options, expected_options(0, 4'000'000'000, 0, 0, 0));
}

// Each query falls back to sudo on its own after its direct form fails. The order is df, sudo df,
// dangling, sudo dangling.
TEST(DockerCleanupOptions, FallsBackToSudoForEachQuery) {
  FakeDocker docker;
  docker.fail("system-df");
  docker.answer("sudo-system-df", R"({"Type":"Local Volumes","Reclaimable":"1GB"})");
  docker.fail("dangling");
  docker.answer("sudo-dangling", "3B\n");
  auto options = DockerStrategy().get_cleanup_options();
  ASSERT_TRUE(options) << options.error().display();
  EXPECT_EQ(*options, expected_options(3, 0, 0, 0, 1'000'000'000));
  EXPECT_EQ(docker.calls(), (Strings{kDiskUsage, kSudoDiskUsage, kDangling, kSudoDangling}));
}

// Disk usage failing both directly and through sudo fails the whole call, and no log line is
// written.
TEST(DockerCleanupOptions, FailedDiskUsageIsACommandFailure) {
  FakeDocker docker;
  docker.fail("system-df");
  docker.fail("sudo-system-df");
  LogCapture log;
  auto options = DockerStrategy().get_cleanup_options();
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().display(), "Command failed: docker system df failed");
  EXPECT_EQ(docker.calls(), (Strings{kDiskUsage, kSudoDiskUsage}));
  EXPECT_EQ(log.lines(), Strings{});
}

TEST(DockerCleanupOptions, ALineThatIsNotOneJsonValueIsAParseError) {
  // The last would read as its first value, up to the NUL byte.
  for (const std::string& bad : Strings{"not json", "{\"Type\":\"Images\"", "{} {}",
                                        std::string("{\"Type\":\"Images\"}\0{}", 20)}) {
    FakeDocker docker;
    docker.answer("system-df", "{\"Type\":\"Images\",\"Reclaimable\":\"1GB\"}\n" + bad + "\n");
    auto options = DockerStrategy().get_cleanup_options();
    ASSERT_FALSE(options) << bad;
    EXPECT_EQ(options.error().kind, StrategyError::Kind::ParseError) << bad;
    EXPECT_EQ(options.error().display().rfind(
                  "Parse error: Invalid JSON line: parse error at line 1, column ", 0),
              0u)
        << options.error().display();
  }
}

// Nesting depth is capped even inside a member the strategy never reads.
TEST(DockerCleanupOptions, ALineNestedBeyondTheLimitIsAParseError) {
  // A disk-usage line with arrays in a member that is not read: `arrays` levels below it.
  const auto line = [](std::size_t arrays) {
    // The outer object counts as one level, so `arrays` brackets nest arrays + 1 levels. With
    // kMaxJsonDepth - 1 arrays the depth reaches the limit exactly and still passes.
    return R"({"Type":"Images","Reclaimable":"1GB","Extra":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}";
  };
  {
    FakeDocker docker;
    docker.answer("system-df", line(kMaxJsonDepth - 1) + "\n");
    auto options = DockerStrategy().get_cleanup_options();
    ASSERT_TRUE(options) << options.error().display();
    EXPECT_EQ(*options, expected_options(0, 0, 0, 1'000'000'000, 0));
  }
  // kMaxJsonDepth arrays and a million arrays fail at the same column, so parsing stops at the
  // first bracket past the limit.
  for (const std::size_t arrays : {kMaxJsonDepth, std::size_t{1'000'000}}) {
    FakeDocker docker;
    docker.answer("system-df", "{\"Type\":\"Images\",\"Reclaimable\":\"1GB\"}\n" + line(arrays));
    auto options = DockerStrategy().get_cleanup_options();
    ASSERT_FALSE(options) << arrays;
    // The failing bracket is the kMaxJsonDepth-th '['. Its 0-based index is find('[') +
    // kMaxJsonDepth - 1, so its 1-based column is find('[') + kMaxJsonDepth.
    EXPECT_EQ(options.error().display(),
              "Parse error: Invalid JSON line: parse error at line 1, column " +
                  std::to_string(line(1).find('[') + kMaxJsonDepth) +
                  ": arrays and objects nest deeper than 128 levels");
  }
}

// An empty list runs no command but still logs the start and a summary with zero counts.
TEST(DockerExecute, EmptyListRunsNothing) {
  FakeDocker docker;
  LogCapture log;
  auto result = DockerStrategy().execute({});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, CleanResult{});
  EXPECT_EQ(docker.calls(), Strings{});
  EXPECT_EQ(log.lines(), (Strings{"info Docker execute: options=[]",
                                  "info Docker execute complete: removed=0, failed=0, "
                                  "bytes_freed=0"}));
}

// Options run in the order given, duplicates included. A failed prune goes to `failed` with its
// standard error kept verbatim, and the remaining prunes still run.
TEST(DockerExecute, RunsThePrunesInOrderAndReportsEach) {
  FakeDocker docker;
  docker.answer("prune-containers",
                "Deleted Containers:\nabc\n\nTotal reclaimed space: 1.5GB\r\n"
                "Total reclaimed space: 9GB\n");
  docker.answer("prune-all-images", "", "1", "  permission \"denied\"\n");
  docker.answer("prune-volumes", "Total reclaimed space: 0B\n");
  // The sudo answer is ready, yet the calls show no sudo retry: pruning does not elevate.
  docker.answer("sudo-prune-all-images", "Total reclaimed space: 5GB\n");  // never asked
  LogCapture log;

  auto result = DockerStrategy().execute(
      {"stopped_containers", "all_unused_images", "unused_volumes", "stopped_containers"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->removed, (std::vector<fs::path>{"managed://docker/stopped_containers",
                                                    "managed://docker/unused_volumes",
                                                    "managed://docker/stopped_containers"}));
  EXPECT_EQ(result->failed,
            (std::vector<std::pair<fs::path, std::string>>{
                {"managed://docker/all_unused_images", "  permission \"denied\"\n"}}));
  // Bytes come from the first "Total reclaimed space" line of each successful prune. Containers
  // give 1.5GB twice = 3,000,000,000, volumes give 0B, and the failed image prune adds nothing.
  EXPECT_EQ(result->bytesFreed, 3'000'000'000u);
  EXPECT_EQ(docker.calls(), (Strings{"docker container prune -f", "docker image prune -a -f",
                                     "docker volume prune -f", "docker container prune -f"}));

  const std::string containers_record =
      R"(info Docker prune [stopped_containers]: exit=exit status: 0, stdout="Deleted )"
      R"(Containers:\nabc\n\nTotal reclaimed space: 1.5GB\r\nTotal reclaimed space: 9GB\n", )"
      R"(stderr="")";
  EXPECT_EQ(log.lines(),
            (Strings{
                R"(info Docker execute: options=["stopped_containers", "all_unused_images", )"
                R"("unused_volumes", "stopped_containers"])",
                R"(info Docker prune: running ["docker", "container", "prune", "-f"])",
                containers_record,
                R"(info Docker prune: running ["docker", "image", "prune", "-a", "-f"])",
                R"(info Docker prune [all_unused_images]: exit=exit status: 1, stdout="", )"
                R"(stderr="  permission \"denied\"\n")",
                R"(info Docker prune: running ["docker", "volume", "prune", "-f"])",
                R"(info Docker prune [unused_volumes]: exit=exit status: 0, )"
                R"(stdout="Total reclaimed space: 0B\n", stderr="")",
                R"(info Docker prune: running ["docker", "container", "prune", "-f"])",
                containers_record,
                "info Docker execute complete: removed=3, failed=1, bytes_freed=3000000000",
            }));
}

// Each option id maps to its own prune command: dangling images without -a, all unused images with
// -a.
TEST(DockerExecute, EveryOptionHasItsPrune) {
  FakeDocker docker;
  auto result = DockerStrategy().execute({"dangling_images", "build_cache", "stopped_containers",
                                          "all_unused_images", "unused_volumes"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->removed.size(), 5u);
  EXPECT_EQ(docker.calls(), (Strings{"docker image prune -f", "docker builder prune -f",
                                     "docker container prune -f", "docker image prune -a -f",
                                     "docker volume prune -f"}));
}

// An exit status of 2 with empty stderr, and a kill by signal, both count as failures with empty
// text. The 1GB claimed by the killed prune is not counted.
TEST(DockerExecute, FailureWithEmptyErrorOutputAndDeathBySignal) {
  FakeDocker docker;
  docker.answer("prune-builder", "", "2");
  // The status "kill" makes the fake die by SIGKILL, which is logged as "signal: 9 (SIGKILL)".
  docker.answer("prune-images", "Total reclaimed space: 1GB\n", "kill");
  LogCapture log;
  auto result = DockerStrategy().execute({"build_cache", "dangling_images"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failed,
            (std::vector<std::pair<fs::path, std::string>>{
                {"managed://docker/build_cache", ""}, {"managed://docker/dangling_images", ""}}));
  EXPECT_TRUE(result->removed.empty());
  EXPECT_EQ(result->bytesFreed, 0u);
  const Strings lines = log.lines();
  // Six lines: the start, a running line and a result line for each of the two prunes, and the
  // summary.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], R"(info Docker prune [build_cache]: exit=exit status: 2, stdout="", )"
                      R"(stderr="")");
  EXPECT_EQ(lines[4], R"(info Docker prune [dangling_images]: exit=signal: 9 (SIGKILL), )"
                      R"(stdout="Total reclaimed space: 1GB\n", stderr="")");
}

// Ids match case-sensitively, and the first unknown id aborts execute with an error.
TEST(DockerExecute, UnknownOptionStopsEverythingAtThatId) {
  FakeDocker docker;
  LogCapture log;
  auto result = DockerStrategy().execute({"build_cache", "Build_Cache", "unused_volumes"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Command failed: Unknown cleanup option: Build_Cache");
  // The prune before it has run and stays done; nothing after it runs.
  EXPECT_EQ(docker.calls(), Strings{"docker builder prune -f"});
  // Three lines: the start, then build_cache's running and result lines. No summary is logged.
  EXPECT_EQ(log.lines().size(), 3u);
}

// The NUL byte is part of the id, so it does not match build_cache, and it is echoed into the
// error text.
TEST(DockerExecute, AnOptionHoldingANulByteIsUnknown) {
  FakeDocker docker;
  auto result = DockerStrategy().execute({std::string("build_cache\0", 12)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            std::string("Command failed: Unknown cleanup option: build_cache\0", 52));
  EXPECT_EQ(docker.calls(), Strings{});
}

// With no client on PATH the prune cannot be spawned. After logging the running line, execute
// returns the OS error (ENOENT, 2) instead of recording a failed option.
TEST(DockerExecute, PruneThatCannotStartIsACommandFailure) {
  FakeDocker docker(Client::Missing);
  LogCapture log;
  auto result = DockerStrategy().execute({"unused_volumes"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Command failed: No such file or directory (os error 2)");
  EXPECT_EQ(docker.calls(), Strings{});
  EXPECT_EQ(log.lines(), (Strings{R"(info Docker execute: options=["unused_volumes"])",
                                  R"(info Docker prune: running ["docker", "volume", "prune", )"
                                  R"("-f"])"}));
}

// run_docker retries through sudo when the direct call fails, and `elevated` reports which form
// answered.
TEST(RunDocker, DecodesOutputLossilyAndMarksSudoAnswers) {
  FakeDocker docker;
  docker.answer("info", "ok \xff\xfe end");
  auto direct = docker_detail::run_docker({"info", "--format", "{{json .}}"});
  ASSERT_TRUE(direct);
  // The bytes 0xFF and 0xFE are not valid UTF-8, so each becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(direct->standard_output, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_FALSE(direct->elevated);

  docker.fail("info");
  docker.answer("sudo-info", "root says hi");
  auto elevated = docker_detail::run_docker({"info", "--format", "{{json .}}"});
  ASSERT_TRUE(elevated);
  EXPECT_EQ(elevated->standard_output, "root says hi");
  EXPECT_TRUE(elevated->elevated);
}

// Only the text before the first '(' is read as a size. Empty, remark-only or unreadable text
// gives 0, while "12kB(3%)(x)" gives 12,000.
TEST(ParseReclaimable, CountsOnlyWhatComesBeforeTheRemark) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"1.2GB (50%)", 1'200'000'000},
      {"1.2GB", 1'200'000'000},
      {"(50%)", 0},
      {"0B (0%)", 0},
      {"", 0},
      {"12kB(3%)(x)", 12'000},
      {"junk (50%)", 0},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(docker_detail::parse_reclaimable(text), bytes) << text;
  }
}

// Only a line beginning exactly with "Total reclaimed space:" counts, and the first such line
// decides even if its size is unreadable. Leading spaces or a different case disqualify a line,
// and the space after the colon is optional.
TEST(ParseTotalReclaimed, TakesTheFirstTotalLineOnly) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"Deleted Images:\nsha256:1\n\nTotal reclaimed space: 1.5GB\n", 1'500'000'000},
      {"Total reclaimed space: 2kB\r\nTotal reclaimed space: 9GB", 2'000},
      {"Total reclaimed space: lots\nTotal reclaimed space: 9GB\n", 0},
      {"  Total reclaimed space: 9GB\n", 0},
      {"total reclaimed space: 9GB\n", 0},
      {"Total reclaimed space:3B", 3},
      {"nothing here", 0},
      {"", 0},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(docker_detail::parse_total_reclaimed(text), bytes) << text;
  }
}

}  // namespace
}  // namespace kestrum
