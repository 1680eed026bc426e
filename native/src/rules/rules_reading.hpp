// Reading the rules file's YAML tree into the rules records, in its two ways:
//
// - straight, for the top level, `project_artifacts` and `managed_caches`: a text is any scalar
//   as written ("~" and 42 included), a boolean one of the six core-schema words written plain,
//   a record a mapping (an empty value reads as one without keys, a written null is a wrong
//   type); a declared key may occur once in a mapping. Any fault fails the whole read with a
//   message that says what is wrong and where.
// - generic, for a category's value, captured whole at the top level (where a repeated key
//   anywhere inside it fails the read): a text must be a YAML string under the core schema and
//   any null reads as an empty record or list. A fault only drops the category.
//
// Keys a record does not declare are skipped, whatever their values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "rules/rules.hpp"
#include "rules/yaml_document.hpp"

namespace kestrum {

// The top level of the rules file, before the version is checked and the categories converted.
struct RawRules {
  std::uint32_t version = 0;
  std::vector<ProjectArtifactRule> project_artifacts;
  std::vector<ManagedCacheRule> managed_rules;  // empty when `managed_caches` is absent or null
  // Every other top-level key with its value; of a key given twice, the last value.
  std::unordered_map<std::string, yaml::NodePtr> categories;
};

// The document read straight; a document that breaks off fails where the reading reaches the
// break, so a fault written before it comes first. The error is the message with its place.
Result<RawRules> read_raw_rules(const yaml::Document& document);

// A category's value as a section, or nothing when it does not convert.
std::optional<CategorySection> read_category_section(const yaml::NodePtr& value);

}  // namespace kestrum
