// The container strategy: every operation runs the `docker` client afresh and keeps nothing.
#include "strategies/docker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/process.hpp"
#include "strategies/docker_detail.hpp"
#include "strategies/size_text.hpp"

namespace kestrum {

namespace {

// Where an option's expected size comes from.
enum class SizeSource { Dangling, BuildCache, Containers, Images, LocalVolumes };

// One offered option: its texts are copied into the CleanupOption, `size` picks which measured
// total it shows, and prune_arguments is the client command that cleans it.
struct OptionEntry {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  SizeSource size;
  RiskLevel risk;
  std::vector<std::string_view> prune_arguments;  // after "docker"
};

// The options in the order they are offered.
const std::array<OptionEntry, 5>& option_table() {
  // Built once on first use; the string views point at literals, so they stay valid for the
  // program's life.
  static const std::array<OptionEntry, 5> entries = {{
      {"dangling_images",
       "Dangling images",
       "Remove untagged images not referenced by any container",
       SizeSource::Dangling,
       RiskLevel::Low,
       {"image", "prune", "-f"}},
      {"build_cache",
       "Build cache",
       "Remove BuildKit layer cache",
       SizeSource::BuildCache,
       RiskLevel::Low,
       {"builder", "prune", "-f"}},
      {"stopped_containers",
       "Stopped containers",
       "Remove exited containers and their logs",
       SizeSource::Containers,
       RiskLevel::Medium,
       {"container", "prune", "-f"}},
      {"all_unused_images",
       "All unused images",
       "Remove all images not used by a running container",
       SizeSource::Images,
       RiskLevel::Medium,
       {"image", "prune", "-a", "-f"}},
      {"unused_volumes",
       "Unused volumes",
       "Remove volumes not attached to any container (may contain data)",
       SizeSource::LocalVolumes,
       RiskLevel::High,
       {"volume", "prune", "-f"}},
  }};
  return entries;
}

// The "Type" names of the disk-usage lines, and which size each one gives.
constexpr std::array<std::pair<std::string_view, SizeSource>, 4> kDiskUsageTypes = {{
    {"Images", SizeSource::Images},
    {"Containers", SizeSource::Containers},
    {"Build Cache", SizeSource::BuildCache},
    {"Local Volumes", SizeSource::LocalVolumes},
}};

void log(std::string_view message) {
  log_info(docker_detail::kLogTarget, message);
}

// ["a", "b"]: each element quoted, for log records.
template <class Texts>
std::string quote_list(const Texts& texts) {
  std::string out = "[";
  for (const auto& text : texts) {
    // More than the opening bracket means an element is already written, so the separator goes
    // before every element but the first; an empty list gives "[]".
    if (out.size() > 1) out += ", ";
    out += quote_text(text);
  }
  return out + "]";
}

// The lines of an output: each ends at a line feed, a carriage return before it is dropped, and
// no empty line follows the last line feed.
std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return is dropped only before a line feed. Example: "a\r\nb" gives "a" and "b",
    // and "\n" gives one empty line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Sizes that add up beyond 64 bits stay at the largest value rather than wrap to a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  // The builtin reports overflow instead of wrapping, e.g. UINT64_MAX - 1 plus 5 gives UINT64_MAX.
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// The sizes the options offer, by where each comes from.
class OptionSizes {
 public:
  // The enum's value is the slot; the five sources fill the five slots, and a source never
  // measured stays 0.
  std::uint64_t& operator[](SizeSource source) { return sizes_[static_cast<std::size_t>(source)]; }

 private:
  std::array<std::uint64_t, 5> sizes_{};
};

// Reads the "system df" lines into `sizes`; each non-blank line must be one JSON value.
Status<StrategyError> read_disk_usage(std::string_view output, OptionSizes& sizes) {
  for (const std::string_view raw_line : output_lines(output)) {
    const std::string_view line = trim_unicode(raw_line);
    // Lines of only whitespace are skipped before parsing.
    if (line.empty()) continue;
    auto parsed = parse_json_text(line);
    if (!parsed) {
      // One bad line fails the whole reading, even when the other lines parsed.
      return Err(
          StrategyError{StrategyError::Kind::ParseError, "Invalid JSON line: " + parsed.error()});
    }
    const nlohmann::json& value = *parsed;
    // Non-objects, lines without a string "Type" and unlisted types are ignored.
    if (!value.is_object()) continue;
    const auto type = value.find("Type");
    if (type == value.end() || !type->is_string()) continue;
    for (const auto& [name, source] : kDiskUsageTypes) {
      if (type->get_ref<const std::string&>() != name) continue;
      const auto reclaimable = value.find("Reclaimable");
      const bool readable = reclaimable != value.end() && reclaimable->is_string();
      // A missing or non-text "Reclaimable" counts as "0B"; a later line of the same type
      // overwrites the earlier size. The dangling size is never set here.
      sizes[source] = docker_detail::parse_reclaimable(
          readable ? reclaimable->get_ref<const std::string&>() : "0B");
    }
  }
  return Ok{};
}

}  // namespace

namespace docker_detail {

std::optional<DockerAnswer> run_docker(const std::vector<std::string>& arguments) {
  auto direct = run_process("docker", arguments);
  // If the client cannot be started at all, sudo is not tried.
  if (!direct) return std::nullopt;
  if (direct->status.success()) return DockerAnswer{utf8_lossy(direct->standard_output), false};

  // The client may answer only for root; "-n" makes sudo fail instead of asking for a password.
  std::vector<std::string> elevated = {"-n", "docker"};
  elevated.insert(elevated.end(), arguments.begin(), arguments.end());
  auto via_sudo = run_process("sudo", elevated);
  // sudo failing for any reason, including one that wants a password, gives none, like a failing
  // direct call.
  if (!via_sudo || !via_sudo->status.success()) return std::nullopt;
  return DockerAnswer{utf8_lossy(via_sudo->standard_output), true};
}

std::uint64_t parse_reclaimable(std::string_view text) {
  // Only the text before the first "(" is parsed; without one the whole text is.
  return parse_size_text(text.substr(0, text.find('(')));
}

std::uint64_t parse_total_reclaimed(std::string_view standard_output) {
  constexpr std::string_view kTotal = "Total reclaimed space:";
  for (const std::string_view line : output_lines(standard_output)) {
    // The first matching line wins; the size text follows the label. Without such a line the
    // result is 0.
    if (line.starts_with(kTotal)) return parse_size_text(line.substr(kTotal.size()));
  }
  return 0;
}

}  // namespace docker_detail

Availability DockerStrategy::probe() const {
  // The client is first run directly and without sudo, only to see that it exists.
  auto version = run_process("docker", {"--version"});
  if (!version || !version->status.success()) {
    log("Docker probe: CLI not available");
    return Availability::Unavailable;
  }
  Availability availability = Availability::Unavailable;
  if (auto info = docker_detail::run_docker({"info", "--format", "{{json .}}"})) {
    const std::string& text = info->standard_output;
    // The info output is searched as text rather than parsed: empty output or either marker leaves
    // the strategy Unavailable.
    const bool unreachable = text.empty() || text.find("ServerErrors") != std::string::npos ||
                             text.find("Cannot connect") != std::string::npos;
    if (!unreachable) {
      // An answer that came only through sudo means the daemon is reachable but needs elevation.
      availability = info->elevated ? Availability::NeedsElevation : Availability::Available;
    }
  }
  log(fmt::format("Docker probe: {}", availability_name(availability)));
  return availability;
}

Result<std::vector<CleanupOption>, StrategyError> DockerStrategy::get_cleanup_options() const {
  // A failed "system df" fails the whole call, while the dangling listing below may fail without
  // harm.
  auto disk_usage = docker_detail::run_docker({"system", "df", "--format", "{{json .}}"});
  if (!disk_usage) {
    return Err(StrategyError{StrategyError::Kind::CommandFailed, "docker system df failed"});
  }
  OptionSizes sizes;
  // A failed listing only means no dangling size is known.
  if (auto dangling = docker_detail::run_docker(
          {"image", "ls", "-f", "dangling=true", "--format", "{{.Size}}"})) {
    // Each output line is one image's size, and the sizes are summed.
    for (const std::string_view line : output_lines(dangling->standard_output)) {
      sizes[SizeSource::Dangling] =
          saturating_add(sizes[SizeSource::Dangling], parse_size_text(line));
    }
  }
  log(fmt::format("Docker get_cleanup_options: dangling_size={}, df_stdout={}",
                  sizes[SizeSource::Dangling], quote_text(disk_usage->standard_output)));
  // A malformed "system df" line discards the sizes read so far and fails the call.
  if (auto read = read_disk_usage(disk_usage->standard_output, sizes); !read) {
    return Err(read.error());
  }

  std::vector<CleanupOption> options;
  // All five options are always offered in table order, including those whose size is 0.
  for (const OptionEntry& entry : option_table()) {
    options.push_back(CleanupOption{std::string(entry.id), std::string(entry.label),
                                    std::string(entry.description), sizes[entry.size], entry.risk});
  }
  return options;
}

Result<CleanResult, StrategyError> DockerStrategy::execute(
    const std::vector<std::string>& option_ids) const {
  log(fmt::format("Docker execute: options={}", quote_list(option_ids)));
  CleanResult result;
  // Ids run in the given order; a repeated id prunes again, and an empty list gives an empty
  // result.
  for (const std::string& id : option_ids) {
    const auto& entries = option_table();
    const auto entry =
        std::find_if(entries.begin(), entries.end(),
                     [&](const OptionEntry& candidate) { return candidate.id == id; });
    // Prunes that already ran stay done; what they gave is dropped with the error.
    if (entry == entries.end()) {
      return Err(
          StrategyError{StrategyError::Kind::CommandFailed, "Unknown cleanup option: " + id});
    }
    const std::vector<std::string> arguments(entry->prune_arguments.begin(),
                                             entry->prune_arguments.end());
    std::vector<std::string> shown = {"docker"};
    shown.insert(shown.end(), arguments.begin(), arguments.end());
    log(fmt::format("Docker prune: running {}", quote_list(shown)));

    // The prune runs the client directly and not through sudo, unlike run_docker.
    auto prune = run_process("docker", arguments);
    // A prune that cannot start ends the whole call, like an unknown id.
    if (!prune) return Err(StrategyError{StrategyError::Kind::CommandFailed, prune.error().text()});
    const std::string output = utf8_lossy(prune->standard_output);
    std::string error_output = utf8_lossy(prune->standard_error);
    log(fmt::format("Docker prune [{}]: exit={}, stdout={}, stderr={}", id,
                    prune->status.describe(), quote_text(output), quote_text(error_output)));

    const std::filesystem::path pseudo_path = managed_pseudo_path(kDockerStrategyName, id);
    // A prune that exits with an error is recorded under failed with its error output, and the
    // next id still runs.
    if (prune->status.success()) {
      result.bytesFreed =
          saturating_add(result.bytesFreed, docker_detail::parse_total_reclaimed(output));
      result.removed.push_back(pseudo_path);
    } else {
      result.failed.emplace_back(pseudo_path, std::move(error_output));
    }
  }
  log(fmt::format("Docker execute complete: removed={}, failed={}, bytes_freed={}",
                  result.removed.size(), result.failed.size(), result.bytesFreed));
  return result;
}

}  // namespace kestrum
