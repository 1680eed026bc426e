// One YAML document as a tree of nodes that remember where they stand in the text, built from the
// events of rules/yaml_events.hpp.
//
// The event parser neither refuses repeated keys nor bounds nesting or alias expansion, nor does
// it check what an alias refers to, so this reader does all of that: it stops at the first fault
// of syntax or of its own limits (nesting, complex keys, aliases that blow up or name nothing; a
// NUL character, before it starts) and keeps what it read until then, marking the collections
// left open as incomplete; repeated keys do not stop it but are recorded on the mapping that holds
// them (and on every node around it), since only some readers of the tree refuse them. Scalars
// keep whether they were written plain and untagged, so a reader can apply the YAML core schema
// itself, and nulls keep the word they were written with. Aliases share the node they name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/yaml_events.hpp"

namespace kestrum::yaml {

enum class NodeKind : std::uint8_t { Null, Scalar, Sequence, Mapping };

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Entry {
  NodePtr key;
  NodePtr value;  // empty when the text breaks off before the key's value
};

// Laid out to be small: a document may hold millions of nodes.
struct Node {
  // A scalar's value; a null's word as written ("~", "null", "Null", "NULL"), empty when the
  // value was left out.
  std::string text;
  std::vector<NodePtr> items;
  std::vector<Entry> entries;  // in the order written, repeated keys included
  // The first repeated key in this node or below it; shared by all the nodes around it.
  std::shared_ptr<const Fault> repeated_key;
  std::size_t expanded = 0;  // size with every alias expanded, for the expansion limit
  SourceMark mark;
  int height = 0;  // collections nested in this node, itself included
  NodeKind kind = NodeKind::Null;
  bool plain = false;    // a scalar written plain and untagged: its type comes from the schema
  bool complete = true;  // false: the text breaks off inside this collection
};

struct Document {
  bool found = false;  // the text holds a document
  NodePtr root;        // empty when the first document breaks off before its root
  // Where reading the first document stopped: a syntax fault or one of the reader's limits.
  std::optional<Fault> fault;
  // What follows the first document: a second document, or a syntax fault after the first.
  std::optional<Fault> after_first;

  // The message of `what` with its place: "... at line 3 column 7" (1-based, columns in
  // characters).
  std::string describe(const Fault& what) const;
};

// Reads the first document of `text` (valid UTF-8) and looks at what follows it.
Document parse_document(std::string_view text);

// The deepest nesting of collections read, and how far aliases may blow a document up.
inline constexpr int kMaxNesting = 64;
inline constexpr std::size_t kMaxExpandedSize = 32u * 1024 * 1024;

}  // namespace kestrum::yaml
