/*
 * Saves a scan's locations to a results file and loads them back. `results_document` wraps the
 * locations with a UTC timestamp and a version into a pretty-printed JSON object, and
 * `save_results` writes it out. `load_results` accepts only a valid UTF-8 file that holds an
 * object with a `locations` member, and it keeps only the locations whose paths still exist. The
 * two commands read their arguments and answer with null, or with a JSON array of the loaded
 * locations.
 */
#include "commands/results_file.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "platform/file_io.hpp"
#include "platform/os_path.hpp"

namespace kestrum {

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
  // `floor` rounds down, not toward zero, so a time before the epoch still lands on its own day
  // with a non-negative time within that day.
  const auto day = floor<days>(since_epoch);
  const year_month_day date{sys_days(day)};
  const auto in_day = since_epoch - day;
  const auto second = floor<seconds>(in_day);
  const hh_mm_ss<seconds> clock{second};
  // `nanos` is the sub-second part and lies in [0, 1e9).
  const auto nanos = static_cast<std::uint64_t>((in_day - second).count());

  std::string fraction;
  // The fraction is trimmed to 3, 6 or 9 digits: 500000000 ns gives ".500", 123456000 ns gives
  // ".123456", and 5 ns gives ".000000005".
  if (nanos == 0) {
    fraction = "";
  } else if (nanos % 1'000'000 == 0) {
    fraction = fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    fraction = fmt::format(".{:06}", nanos / 1'000);
  } else {
    fraction = fmt::format(".{:09}", nanos);
  }
  // The offset is written as "+00:00", never "Z".
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     fraction);
}

Result<std::string> results_document(const std::vector<CacheLocation>& locations,
                                     std::chrono::system_clock::time_point scan_time) {
  nlohmann::json list = nlohmann::json::array();
  for (const CacheLocation& location : locations) {
    auto value = cache_location_to_value(location);
    if (!value) return Err(value.error());
    list.push_back(std::move(*value));
  }
  // A generic value: its objects keep their keys sorted, whatever the order of insertion.
  nlohmann::json document = nlohmann::json::object();
  document["locations"] = std::move(list);
  document["scan_time"] = rfc3339_utc(scan_time);
  document["version"] = "1.0";
  return pretty_json_text(document);
}

Status<> save_results(const std::vector<CacheLocation>& locations,
                      const std::filesystem::path& path) {
  auto text = results_document(locations, std::chrono::system_clock::now());
  // A failure to serialize and a failure to write carry the same prefix, and the write error
  // contributes only its text.
  if (!text) return Err("Failed to save results: " + text.error());
  auto written = write_whole_file(path, *text);
  if (!written) return Err("Failed to save results: " + written.error().text());
  return Ok{};
}

namespace {

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Err(bytes.error().text());
  // Invalid UTF-8 is rejected before parsing, with a text of its own.
  if (!is_valid_utf8(*bytes)) return Err(std::string("stream did not contain valid UTF-8"));
  return std::move(*bytes);
}

}  // namespace

Result<std::vector<CacheLocation>> load_results(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return Err("Failed to read file: " + text.error());
  auto parsed = parse_json_text(*text);
  if (!parsed) return Err("Failed to parse JSON: " + parsed.error());
  nlohmann::json& document = *parsed;
  // Only the presence of `locations` is checked; `scan_time` and `version` are neither required
  // nor read.
  if (!document.is_object() || !document.contains("locations")) {
    return Err(std::string("Missing locations field"));
  }
  auto locations = cache_locations_from_value(std::move(document["locations"]));
  if (!locations) return Err("Failed to parse locations: " + locations.error());
  std::vector<CacheLocation> existing;
  for (CacheLocation& location : *locations) {
    // A location whose path is a link that leads nowhere is dropped, because existence is tested
    // through links.
    if (exists_following_links(location.path)) {
      existing.push_back(std::move(location));
    }
  }
  return existing;
}

void save_results_command(Invocation& call, CommandContext&) {
  const Args args(call);
  auto locations = args.locations("locations");
  if (!locations) return call.reject(locations.error());
  auto path = args.text("path");
  if (!path) return call.reject(path.error());
  auto saved = save_results(*locations, *path);
  if (!saved) return call.reject(saved.error());
  call.resolve("null");
}

void load_results_command(Invocation& call, CommandContext&) {
  const Args args(call);
  auto path = args.text("path");
  if (!path) return call.reject(path.error());
  auto locations = load_results(*path);
  if (!locations) return call.reject(locations.error());
  // The array is assembled from each location's own text, because `resolve` writes the text as is
  // and so keeps its member order; no locations gives "[]".
  std::string answer = "[";
  for (const CacheLocation& location : *locations) {
    auto text = serialize_cache_location(location);
    if (!text) return call.reject(text.error());
    // A size above 1 means something already follows the "[", so a comma separates every entry
    // after the first.
    if (answer.size() > 1) answer += ',';
    answer += *text;
  }
  answer += ']';
  call.resolve(std::move(answer));
}

}  // namespace kestrum
