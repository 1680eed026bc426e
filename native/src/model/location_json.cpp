// Writers of the location model's JSON forms.
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <optional>
#include <vector>

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "model/location.hpp"

namespace kestrum {

std::string_view risk_level_name(RiskLevel risk) {
  switch (risk) {
    case RiskLevel::Low:
      return "LOW";
    case RiskLevel::Medium:
      return "MEDIUM";
    case RiskLevel::High:
      return "HIGH";
  }
  return "MEDIUM";
}

bool is_writable_path(const std::filesystem::path& path) {
  return is_valid_utf8(path.native());
}

namespace {

// Fills `object` with the location's members in declaration order; for a sorted object the
// container itself reorders them. Fails only on a path that is not valid UTF-8.
template <class Json>
Result<Json> location_object(const CacheLocation& location) {
  auto path = path_text(location.path);
  if (!path) return Err(std::string(kInvalidPathText));
  Json object = Json::object();
  object["path"] = std::move(*path);
  object["name"] = location.name;
  object["risk"] = std::string(risk_level_name(location.risk));
  object["description"] = location.description;
  object["size"] = location.size;
  object["exists"] = location.exists;
  if (location.platforms) object["platforms"] = *location.platforms;
  object["requiresElevation"] = location.requiresElevation;
  object["preserveRoot"] = location.preserveRoot;
  if (location.pattern) object["pattern"] = *location.pattern;
  object["globPattern"] = location.globPattern;
  if (location.canRegenerate) object["canRegenerate"] = *location.canRegenerate;
  if (location.indicators) object["indicators"] = *location.indicators;
  if (location.projectRoot) object["projectRoot"] = *location.projectRoot;
  object["category"] = location.category;
  if (location.managedStrategy) object["managedStrategy"] = *location.managedStrategy;
  if (location.managedOptionId) object["managedOptionId"] = *location.managedOptionId;
  return object;
}

// The compact text of a location written straight into `out`, as `compact_json_text` would write
// it: scans answer with tens of thousands, and building an object for each cost more than all
// else of a scan's answer. Texts that need more than quotes around them are written by
// `compact_json_text` itself, so that the escapes and replacements are its own.
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void text(std::string_view value) { detail::append_json_text(out_, value); }
  void key(std::string_view name) {
    out_.push_back(first_ ? '{' : ',');
    first_ = false;
    text(name);
    out_.push_back(':');
  }
  void member(std::string_view name, std::string_view value) {
    key(name);
    text(value);
  }
  void member(std::string_view name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
  }
  void member(std::string_view name, std::uint64_t value) {
    key(name);
    detail::append_json_number(out_, value);
  }
  void member(std::string_view name, const std::vector<std::string>& values) {
    key(name);
    out_.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_.push_back(',');
      text(values[i]);
    }
    out_.push_back(']');
  }
  template <class T>
  void member(std::string_view name, const std::optional<T>& value) {
    if (value) member(name, *value);
  }
  void end() { out_ += first_ ? "{}" : "}"; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

namespace detail {

void append_json_text(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    out += compact_json_text(nlohmann::ordered_json(std::string(text)));
    return;
  }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

void append_json_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

Result<nlohmann::ordered_json> cache_location_to_ordered(const CacheLocation& location) {
  return location_object<nlohmann::ordered_json>(location);
}

Status<> append_cache_location(std::string& out, const CacheLocation& location) {
  // The members of location_object, in its order.
  auto path = path_text(location.path);
  if (!path) return Err(std::string(kInvalidPathText));
  CompactWriter object(out);
  object.member("path", *path);
  object.member("name", location.name);
  object.member("risk", risk_level_name(location.risk));
  object.member("description", location.description);
  object.member("size", location.size);
  object.member("exists", location.exists);
  object.member("platforms", location.platforms);
  object.member("requiresElevation", location.requiresElevation);
  object.member("preserveRoot", location.preserveRoot);
  object.member("pattern", location.pattern);
  object.member("globPattern", location.globPattern);
  object.member("canRegenerate", location.canRegenerate);
  object.member("indicators", location.indicators);
  object.member("projectRoot", location.projectRoot);
  object.member("category", location.category);
  object.member("managedStrategy", location.managedStrategy);
  object.member("managedOptionId", location.managedOptionId);
  object.end();
  return Ok{};
}

}  // namespace detail

Result<std::string> serialize_cache_location(const CacheLocation& location) {
  std::string text;
  auto written = detail::append_cache_location(text, location);
  if (!written) return Err(written.error());
  return text;
}

namespace {

// The length of an answer's list of locations, each written once on the worker pool to count it;
// none when one cannot be written. The answer is then made at its length at once: tens of
// thousands of locations make megabytes of text, and grown by doubling it was written and copied
// again and again into memory that the process touched for the first time, which on a virtual
// machine can cost tens of microseconds a page.
std::optional<std::size_t> list_length(const std::vector<CacheLocation>& locations) {
  std::atomic<bool> unwritable{false};
  const std::size_t length = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, locations.size(), 256), std::size_t{0},
      [&](const tbb::blocked_range<std::size_t>& range, std::size_t counted) {
        std::string scratch;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          scratch.clear();
          if (!detail::append_cache_location(scratch, locations[i])) unwritable = true;
          counted += scratch.size() + 1;  // and the comma before the next
        }
        return counted;
      },
      std::plus<>());
  if (unwritable) return std::nullopt;
  return length;
}

// Room for the two maps of an answer and the list's ends: their paths, quoted and joined (a path
// that needs escapes may take more, and the text then grows).
std::size_t map_text_room(const ScanResult& result) {
  std::size_t room = 64;
  for (const auto& [child, parent] : result.parentMap)
    room += child.native().size() + parent.native().size() + 6;
  for (const auto& [root, bytes] : result.otherSizes)
    room += root.native().size() + 24;
  return room;
}

}  // namespace

Result<std::string> serialize_scan_result(const ScanResult& result) {
  // Written location by location, as the whole document's writer would write the list: a
  // document of every location at once would hold thousands of small objects besides the text.
  std::string text;
  if (const auto length = list_length(result.locations))
    text.reserve(*length + map_text_room(result));
  text += R"({"locations":[)";
  for (std::size_t i = 0; i < result.locations.size(); ++i) {
    if (i > 0) text.push_back(',');
    auto written = detail::append_cache_location(text, result.locations[i]);
    if (!written) return Err(written.error());
  }

  nlohmann::ordered_json parents = nlohmann::ordered_json::object();
  for (const auto& [child, parent] : result.parentMap) {
    auto child_text = path_text(child);
    auto parent_text = path_text(parent);
    if (!child_text || !parent_text) return Err(std::string(kInvalidPathText));
    parents[*child_text] = std::move(*parent_text);
  }
  text += R"(],"parentMap":)";
  text += compact_json_text(parents);

  nlohmann::ordered_json others = nlohmann::ordered_json::object();
  for (const auto& [root, bytes] : result.otherSizes) {
    auto root_text = path_text(root);
    if (!root_text) return Err(std::string(kInvalidPathText));
    others[*root_text] = bytes;
  }
  text += R"(,"otherSizes":)";
  text += compact_json_text(others);
  text.push_back('}');
  return text;
}

Result<std::string> serialize_clean_result(const CleanResult& result) {
  nlohmann::ordered_json removed = nlohmann::ordered_json::array();
  for (const auto& path : result.removed) {
    auto text = path_text(path);
    if (!text) return Err(std::string(kInvalidPathText));
    removed.push_back(std::move(*text));
  }
  nlohmann::ordered_json failed = nlohmann::ordered_json::array();
  for (const auto& [path, message] : result.failed) {
    auto text = path_text(path);
    if (!text) return Err(std::string(kInvalidPathText));
    failed.push_back(nlohmann::ordered_json::array({std::move(*text), message}));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["removed"] = std::move(removed);
  out["failed"] = std::move(failed);
  out["bytesFreed"] = result.bytesFreed;
  return compact_json_text(out);
}

namespace {

nlohmann::ordered_json metadata_object(const CategoryMetadata& metadata) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = metadata.name;
  if (metadata.description) out["description"] = *metadata.description;
  return out;
}

}  // namespace

std::string serialize_category_metadata(const CategoryMetadata& metadata) {
  return compact_json_text(metadata_object(metadata));
}

std::string serialize_category_metadata_map(const CategoryMetadataMap& metadata) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [id, entry] : metadata)
    out[id] = metadata_object(entry);
  return compact_json_text(out);
}

Result<nlohmann::json> cache_location_to_value(const CacheLocation& location) {
  return location_object<nlohmann::json>(location);
}

CacheLocation clone_cache_location(const CacheLocation& location) {
  // Every member is a value type, so the copy duplicates each text and list.
  return CacheLocation(location);
}

}  // namespace kestrum
