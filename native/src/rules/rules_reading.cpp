/*
 * Converts a parsed YAML node tree into the rules records, with one RecordReader per call. Each
 * record is given as a list of fields, each a key name, a required flag and a closure that stores
 * into the output struct. record() walks a mapping's entries, matches them to fields, rejects
 * repeated and missing fields, and passes undeclared entries to an optional callback.
 * read_raw_rules reads in the straight way and words its messages with the document's places;
 * read_category_section reads in the generic way with no document, so a fault only yields nothing.
 * The first fault returns at once and leaves the output partly filled.
 */
#include "rules/rules_reading.hpp"

#include <functional>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "rules/yaml_schema.hpp"

namespace kestrum {
namespace {

using yaml::Node;
using yaml::NodeKind;
using yaml::NodePtr;
using yaml::ScalarType;

// Straight reads the top level and its fixed sections, Generic a category's value; they differ in
// which keys can match a field, which scalars count as text and which nulls read as empty.
enum class Way { Straight, Generic };

class RecordReader {
 public:
  // `document` words the messages; the generic way needs none, as its faults are never shown.
  RecordReader(const yaml::Document* document, Way way) : document_(document), way_(way) {}

  Status<> raw_rules(const NodePtr& root, RawRules& out);

  Status<> category_section(const NodePtr& node, CategorySection& out) {
    return record(node, "CategorySection",
                  {{"name", false, optional_text_into(out.name)},
                   {"description", false, optional_text_into(out.description)},
                   {"rules", false, records_into(out.rules, &RecordReader::global_rule)}});
  }

 private:
  // One declared key of a record; `read` runs at most once per mapping, because a second
  // occurrence of the key fails before its value is read.
  struct Field {
    std::string_view name;
    bool required;
    std::function<Status<>(const NodePtr&)> read;
  };

  Status<> project_artifact(const NodePtr& node, ProjectArtifactRule& out) {
    return record(node, "ProjectArtifactRule",
                  {{"pattern", true, text_into(out.pattern)},
                   {"name", true, text_into(out.name)},
                   {"risk", true, text_into(out.risk)},
                   {"description", true, text_into(out.description)},
                   {"glob_pattern", false, boolean_into(out.glob_pattern)},
                   {"indicators", false, optional_texts_into(out.indicators)},
                   {"can_regenerate", false, optional_text_into(out.can_regenerate)}});
  }

  Status<> managed_section(const NodePtr& node, std::vector<ManagedCacheRule>& rules) {
    // The section's own name and description are read for their form only.
    std::optional<std::string> name;
    std::optional<std::string> description;
    return record(node, "ManagedCacheSection",
                  {{"name", false, optional_text_into(name)},
                   {"description", false, optional_text_into(description)},
                   {"rules", false, records_into(rules, &RecordReader::managed_rule)}});
  }

  Status<> managed_rule(const NodePtr& node, ManagedCacheRule& out) {
    return record(node, "ManagedCacheRule",
                  {{"name", true, text_into(out.name)},
                   {"strategy", true, text_into(out.strategy)},
                   {"risk", true, text_into(out.risk)},
                   {"description", true, text_into(out.description)},
                   {"platforms", false, optional_texts_into(out.platforms)}});
  }

  Status<> global_rule(const NodePtr& node, GlobalCacheRule& out) {
    return record(node, "GlobalCacheRule",
                  {{"path", true, text_into(out.path)},
                   {"name", true, text_into(out.name)},
                   {"risk", true, text_into(out.risk)},
                   {"description", true, text_into(out.description)},
                   {"platforms", false, optional_texts_into(out.platforms)},
                   {"requires_elevation", false, boolean_into(out.requires_elevation)},
                   {"preserve_root", false, boolean_into(out.preserve_root)},
                   {"glob_pattern", false, boolean_into(out.glob_pattern)},
                   {"recursive_scan", false, boolean_into(out.recursive_scan)}});
  }

  // A mapping read as the record `type` with `fields`; keys it does not declare go to `other`,
  // or are skipped.
  Status<> record(const NodePtr& node, std::string_view type, std::initializer_list<Field> fields,
                  const std::function<Status<>(const yaml::Entry&)>& other = {});

  // The key's name if it can name a field in this way of reading.
  std::optional<std::string_view> key_name(const Node& key) const {
    // In the generic way only a key the core schema types as a string can match a field; a key
    // such as 1 or true gets nullopt, matches nothing and is skipped.
    if (way_ == Way::Straight || yaml::scalar_type(key) == ScalarType::String) return key.text;
    return std::nullopt;
  }

  // An empty value in the straight way, or any null in the generic way, stands for an empty
  // record or list; a null written as a word is a value of its own in the straight way.
  bool reads_as_empty(const Node& node) const {
    // For `rules:` with nothing after it, the value is a null with empty text and reads as no
    // rules in both ways; `rules: ~` reads as empty only in the generic way.
    return node.kind == NodeKind::Null && (way_ == Way::Generic || node.text.empty());
  }

  Status<> text(const NodePtr& node, std::string& out) {
    if (!node) return broken_off();
    const auto type = yaml::scalar_type(*node);
    // The straight way keeps any scalar as written, so 42 or ~ become the texts "42" and "~"; the
    // generic way takes only what the core schema types as a string.
    const bool accepted = way_ == Way::Straight ? type.has_value() : type == ScalarType::String;
    if (!accepted) return wrong_type(*node, "a string");
    out = node->text;
    return Ok{};
  }

  Status<> optional_text(const NodePtr& node, std::optional<std::string>& out) {
    // Any null, written or empty, leaves the field absent, so here `~` never becomes the text "~"
    // the way it does in a required field read straight.
    if (node && node->kind == NodeKind::Null) {
      out.reset();
      return Ok{};
    }
    std::string value;
    if (auto status = text(node, value); !status) return status;
    out = std::move(value);
    return Ok{};
  }

  Status<> boolean(const NodePtr& node, bool& out) {
    if (!node) return broken_off();
    // Only an untagged plain scalar can be a boolean, so a quoted "true" is a wrong type;
    // core_bool then decides which words count.
    const auto value =
        node->kind == NodeKind::Scalar && node->plain ? yaml::core_bool(node->text) : std::nullopt;
    if (!value) return wrong_type(*node, "a boolean");
    out = *value;
    return Ok{};
  }

  Status<> optional_texts(const NodePtr& node, std::optional<std::vector<std::string>>& out) {
    if (node && node->kind == NodeKind::Null) {
      out.reset();
      return Ok{};
    }
    std::vector<std::string> values;
    if (auto status = sequence(node, values, &RecordReader::text); !status) return status;
    out = std::move(values);
    return Ok{};
  }

  template <class T>
  Status<> records(const NodePtr& node, std::vector<T>& out,
                   Status<> (RecordReader::*read_item)(const NodePtr&, T&)) {
    // Unlike optional_texts, an empty value gives an empty list rather than an absent one, as
    // these record fields are plain vectors.
    if (node && reads_as_empty(*node)) {
      out.clear();
      return Ok{};
    }
    return sequence(node, out, read_item);
  }

  template <class T>
  Status<> sequence(const NodePtr& node, std::vector<T>& out,
                    Status<> (RecordReader::*read_item)(const NodePtr&, T&)) {
    if (!node) return broken_off();
    if (node->kind != NodeKind::Sequence) return wrong_type(*node, "a sequence");
    // Each item is read into a default element made in place; a failing item stays in `out`, but
    // both callers throw away the whole result on failure.
    out.clear();
    out.reserve(node->items.size());
    for (const NodePtr& item : node->items) {
      if (auto status = (this->*read_item)(item, out.emplace_back()); !status) return status;
    }
    // Checked after the items, so a fault inside an item, which comes earlier in the text, is
    // reported before the break.
    if (!node->complete) return broken_off();
    return Ok{};
  }

  Status<> version(const NodePtr& node, std::uint32_t& out) {
    constexpr std::string_view kExpected = "an unsigned 32-bit integer";
    if (!node) return broken_off();
    // The core schema must first type the node as an integer; a value core_unsigned cannot read,
    // or one above 4294967295 such as 4294967296, then fails with the value quoted.
    if (yaml::scalar_type(*node) != ScalarType::Int) return wrong_type(*node, kExpected);
    const auto value = yaml::core_unsigned(node->text);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
      return fail(fmt::format("invalid value: integer `{}`, expected {}", node->text, kExpected),
                  node->mark);
    }
    out = static_cast<std::uint32_t>(*value);
    return Ok{};
  }

  // Field readers that store into `out`.
  std::function<Status<>(const NodePtr&)> text_into(std::string& out) {
    // Each closure holds `this` and a reference to `out`, so it may only run while both are alive;
    // record() runs them within the same call that built them.
    return [this, &out](const NodePtr& node) { return text(node, out); };
  }
  std::function<Status<>(const NodePtr&)> optional_text_into(std::optional<std::string>& out) {
    return [this, &out](const NodePtr& node) { return optional_text(node, out); };
  }
  std::function<Status<>(const NodePtr&)> boolean_into(bool& out) {
    return [this, &out](const NodePtr& node) { return boolean(node, out); };
  }
  std::function<Status<>(const NodePtr&)> optional_texts_into(
      std::optional<std::vector<std::string>>& out) {
    return [this, &out](const NodePtr& node) { return optional_texts(node, out); };
  }
  template <class T>
  std::function<Status<>(const NodePtr&)> records_into(
      std::vector<T>& out, Status<> (RecordReader::*read_item)(const NodePtr&, T&)) {
    return [this, &out, read_item](const NodePtr& node) { return records(node, out, read_item); };
  }

  Err<std::string> fail(std::string message, yaml::SourceMark mark) const {
    if (!document_) return Err(std::move(message));
    return Err(document_->describe(yaml::Fault{std::move(message), mark}));
  }
  Err<std::string> fail(const yaml::Fault& fault) const { return fail(fault.message, fault.mark); }

  Err<std::string> wrong_type(const Node& node, std::string_view expected) const {
    return fail(fmt::format("invalid type: {}, expected {}", yaml::describe_value(node), expected),
                node.mark);
  }

  // The reading reached the place where the text breaks off.
  Err<std::string> broken_off() const {
    // When the parser stopped on a fault of its own, that fault with its place is reported in
    // place of the plain break message.
    if (document_ && document_->fault) return fail(*document_->fault);
    return Err(std::string("the document ends in the middle of a value"));
  }

  const yaml::Document* document_;
  Way way_;
};

Status<> RecordReader::record(const NodePtr& node, std::string_view type,
                              std::initializer_list<Field> fields,
                              const std::function<Status<>(const yaml::Entry&)>& other) {
  if (!node) return broken_off();
  if (node->kind != NodeKind::Mapping && !reads_as_empty(*node)) {
    return wrong_type(*node, fmt::format("struct {}", type));
  }
  // One flag per declared field, in the order of `fields`, found by the same index the linear
  // search below counts.
  std::vector<bool> seen(fields.size(), false);
  for (const yaml::Entry& entry : node->entries) {
    const auto name = key_name(*entry.key);
    std::size_t index = 0;
    const Field* field = nullptr;
    for (const Field& candidate : fields) {
      if (name && candidate.name == *name) {
        field = &candidate;
        break;
      }
      ++index;
    }
    if (!field) {
      // Entries nothing declares are still checked for a value that broke off, so a cut-off file
      // fails even inside a key that is ignored.
      if (other) {
        if (auto status = other(entry); !status) return status;
      } else if (!entry.value || !entry.value->complete) {
        return broken_off();
      }
      continue;
    }
    // The duplicate fails at the second key's place, before its value is read.
    if (seen[index]) return fail(fmt::format("duplicate field `{}`", field->name), entry.key->mark);
    seen[index] = true;
    if (auto status = field->read(entry.value); !status) return status;
  }
  // Checked after the entries, so a fault within them comes first; missing fields are only judged
  // on a whole mapping, since a break may have cut them off.
  if (!node->complete) return broken_off();
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (field.required && !seen[index]) {
      return fail(fmt::format("missing field `{}`", field.name), node->mark);
    }
    ++index;
  }
  return Ok{};
}

Status<> RecordReader::raw_rules(const NodePtr& root, RawRules& out) {
  // A written null here also means no managed caches, where record() in the straight way would
  // reject `managed_caches: ~` as a wrong type.
  const auto read_managed = [this, &out](const NodePtr& node) -> Status<> {
    if (node && node->kind == NodeKind::Null) {
      out.managed_rules.clear();  // any null counts as no managed caches
      return Ok{};
    }
    return managed_section(node, out.managed_rules);
  };
  // Every other key names a category: its value is kept whole and must hold no repeated key.
  const auto keep_category = [this, &out](const yaml::Entry& entry) -> Status<> {
    // The tree builder stored on this value the first repeated key found anywhere inside it; it
    // fails the whole read here, because the category is later read only in the generic way, whose
    // faults are never shown.
    if (entry.value && entry.value->repeated_key) return fail(*entry.value->repeated_key);
    if (!entry.value || !entry.value->complete) return broken_off();
    // The key's text is used whatever its type, and a later key with the same text replaces the
    // earlier value.
    out.categories.insert_or_assign(entry.key->text, entry.value);
    return Ok{};
  };
  // The version is not required, so without it the default 0 stays and the caller's version check
  // rejects it.
  return record(
      root, "CacheRulesRaw",
      {{"version", false, [this, &out](const NodePtr& node) { return version(node, out.version); }},
       {"project_artifacts", false,
        records_into(out.project_artifacts, &RecordReader::project_artifact)},
       {"managed_caches", false, read_managed}},
      keep_category);
}

}  // namespace

Result<RawRules> read_raw_rules(const yaml::Document& document) {
  RawRules raw;
  RecordReader reader(&document, Way::Straight);
  if (auto status = reader.raw_rules(document.root, raw); !status) return Err(status.error());
  return raw;
}

std::optional<CategorySection> read_category_section(const yaml::NodePtr& value) {
  CategorySection section;
  RecordReader reader(nullptr, Way::Generic);
  // A partly filled section is dropped together with the fault; the caller only learns that the
  // category did not convert.
  if (!reader.category_section(value, section)) return std::nullopt;
  return section;
}

}  // namespace kestrum
