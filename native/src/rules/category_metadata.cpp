#include "rules/category_metadata.hpp"

#include "base/text.hpp"
#include "base/unicode_case.hpp"

namespace kestrum {
namespace {

constexpr std::string_view kRemovedFromKeys = "_caches";

// Keys come from a file checked to be UTF-8; anything else is made valid first.
std::string valid_utf8(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
}

}  // namespace

CategoryMetadataMap category_metadata(const CacheRules& rules) {
  CategoryMetadataMap metadata;
  for (const auto& [key, section] : rules.category_sections) {
    metadata.insert_or_assign(
        key, CategoryMetadata{section.name ? *section.name : default_category_name(key),
                              section.description});
  }
  // The built-in entries win over rules-file categories of the same key.
  if (!rules.managed_rules.empty()) {
    metadata.insert_or_assign("managed_caches",
                              CategoryMetadata{"Managed", "Tools with built-in cleanup commands"});
  }
  if (!rules.project_artifacts.empty()) {
    metadata.insert_or_assign(
        "project",
        CategoryMetadata{"Project Artifacts",
                         "Build artifacts and dependency caches found in project directories"});
  }
  return metadata;
}

std::string default_category_name(std::string_view key) {
  // One pass from left to right: what the removal joins up is not searched again.
  std::string text;
  const std::string valid = valid_utf8(key);
  std::string_view rest = valid;
  for (auto found = rest.find(kRemovedFromKeys); found != std::string_view::npos;
       found = rest.find(kRemovedFromKeys)) {
    text.append(rest.substr(0, found));
    rest.remove_prefix(found + kRemovedFromKeys.size());
  }
  text.append(rest);
  for (char& c : text) {
    if (c == '_') c = ' ';
  }

  std::string name;
  for (std::string_view word : split_unicode_white_space(text)) {
    if (!name.empty()) name.push_back(' ');
    std::size_t pos = 0;
    append_upper_full(name, decode_utf8_at(word, pos));
    name.append(word.substr(pos));
  }
  return name;
}

}  // namespace kestrum
