// Loading the rules file: read it whole, read its one YAML document, check the version, then
// convert the categories, dropping silently those that do not convert. Each call reads the file
// anew and keeps nothing.
#include "rules/rules.hpp"

#include <string_view>

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/file_io.hpp"
#include "rules/rules_reading.hpp"
#include "rules/yaml_document.hpp"

namespace kestrum {
namespace {

constexpr std::string_view kReadFailed = "Failed to read rules file: ";
constexpr std::string_view kParseFailed = "Failed to parse rules YAML: ";
constexpr std::uint32_t kSupportedVersion = 2;

Err<std::string> read_failed(std::string_view why) {
  return Err(std::string(kReadFailed) + std::string(why));
}
Err<std::string> parse_failed(std::string_view why) {
  return Err(std::string(kParseFailed) + std::string(why));
}

}  // namespace

Result<CacheRules> load_cache_rules(const std::filesystem::path& path) {
  auto bytes = read_file_prefix(path, kMaxRulesFileSize + 1);
  if (!bytes) return read_failed(bytes.error().text());
  if (bytes->size() > kMaxRulesFileSize) {
    return parse_failed(fmt::format(
        "the file is larger than {} bytes, the most a rules file may be", kMaxRulesFileSize));
  }
  if (const auto error = find_utf8_error(*bytes)) return read_failed(describe_utf8_error(*error));

  const yaml::Document document = yaml::parse_document(*bytes);
  if (!document.found && !document.fault) {
    return parse_failed("no YAML document found: the file is empty or holds only comments");
  }
  auto raw = read_raw_rules(document);
  if (!raw) return parse_failed(raw.error());
  if (document.fault) return parse_failed(document.describe(*document.fault));
  if (document.after_first) return parse_failed(document.describe(*document.after_first));
  if (raw->version != kSupportedVersion) {
    return parse_failed(fmt::format("Unsupported cache rules version: {}. Expected version {}.",
                                    raw->version, kSupportedVersion));
  }

  CacheRules rules;
  rules.project_artifacts = std::move(raw->project_artifacts);
  rules.managed_rules = std::move(raw->managed_rules);
  for (const auto& [key, value] : raw->categories) {
    // A category that does not convert is left out on purpose, without a word: one faulty
    // category must not cost the user the others.
    if (auto section = read_category_section(value)) {
      rules.category_sections.emplace(key, std::move(*section));
    }
  }
  return rules;
}

ScanInput make_scan_input(const CacheRules& rules, std::string platform) {
  // Every member is a value type, so the copy is deep.
  return ScanInput{rules, std::move(platform)};
}

}  // namespace kestrum
