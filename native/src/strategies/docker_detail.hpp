// The container strategy's parts, apart so tests can reach them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::docker_detail {

// The target of the strategy's log records.
inline constexpr std::string_view kLogTarget = "kestrum::strategies::docker";

struct DockerAnswer {
  std::string standard_output;  // invalid UTF-8 replaced by U+FFFD
  bool elevated = false;        // the answer came through "sudo -n"
};

// Runs "docker" with the arguments; after a run that started but did not succeed, runs
// "sudo -n docker" with them once more. Nothing when the client cannot be started, or when both
// runs fail. Meant for the read-only queries; prunes never go through sudo.
std::optional<DockerAnswer> run_docker(const std::vector<std::string>& arguments);

// The bytes of a disk-usage "Reclaimable" text such as "1.2GB (50%)": the size before "(".
std::uint64_t parse_reclaimable(std::string_view text);

// The bytes that one prune reports freed: the size after "Total reclaimed space:" on the first
// line that begins with it; 0 when there is none or it cannot be read.
std::uint64_t parse_total_reclaimed(std::string_view standard_output);

}  // namespace kestrum::docker_detail
