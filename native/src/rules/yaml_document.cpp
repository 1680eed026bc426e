#include "rules/yaml_document.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/text.hpp"
#include "rules/yaml_schema.hpp"

namespace kestrum::yaml {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kSecondDocument =
    "only one document is allowed, but a second one begins";

constexpr std::string_view kComplexKey =
    "a sequence or mapping used as a mapping key is not supported";

constexpr std::string_view kAliasInsideItself = "an alias refers to a node that contains it";

constexpr std::string_view kAliasToNothing = "an alias refers to an anchor that is not defined";

constexpr std::string_view kNulCharacter = "YAML allows no NUL character, but the text holds one";

// What a stream that ends inside a document without a fault of the parser's own reads as.
constexpr std::string_view kDocumentBrokenOff = "syntax error: the text ends inside the document";

// The words a plain, untagged scalar reads as null with (an empty value is one as well).
bool is_null_word(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kWords = {"", "~", "null", "Null", "NULL"};
  return std::find(kWords.begin(), kWords.end(), text) != kWords.end();
}

// The place of the byte at `offset`, counted as the parser counts: a line ends at LF, CR or
// CRLF, a column is a character, and a byte order mark at the start takes no column.
SourceMark place_of(std::string_view text, std::size_t offset) {
  std::size_t line_start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  int line = 0;
  for (std::size_t i = line_start; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  int column = 0;
  for (std::size_t i = line_start; i < offset; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

class TreeBuilder {
 public:
  NodePtr root() const { return root_; }
  const std::optional<Fault>& fault() const { return fault_; }

  // Reads the events of one document, its start already taken, up to its end. False when the
  // reading stopped first: at one of this reader's faults (in fault()) or where the events break
  // off.
  bool read_document(EventParser& events) {
    while (std::optional<Event> event = events.next()) {
      bool going_on = true;
      switch (event->kind) {
        case EventKind::DocumentStart:
        case EventKind::DocumentEnd:
          return true;
        case EventKind::Scalar:
          going_on = scalar(*event);
          break;
        case EventKind::Alias:
          going_on = alias(*event);
          break;
        case EventKind::SequenceStart:
          going_on = open(NodeKind::Sequence, *event);
          break;
        case EventKind::MappingStart:
          going_on = open(NodeKind::Mapping, *event);
          break;
        case EventKind::SequenceEnd:
        case EventKind::MappingEnd:
          going_on = close();
          break;
      }
      if (!going_on) return false;
    }
    return false;
  }

 private:
  struct OpenCollection {
    std::shared_ptr<Node> node;
    std::string anchor;
    std::uint64_t definition = 0;          // of its anchor, see Anchor
    std::unordered_set<std::string> keys;  // canonical keys so far, for mappings
  };

  // What an anchor names: the node of its latest definition, or nothing while that node is a
  // collection still open (an alias to it would be inside it).
  struct Anchor {
    std::uint64_t definition = 0;
    NodePtr node;
  };

  bool stop(std::string_view message, SourceMark mark) {
    fault_ = Fault{std::string(message), mark};
    return false;
  }
  bool stop_nesting(SourceMark mark) {
    return stop(fmt::format("collections nest deeper than {} levels", kMaxNesting), mark);
  }

  // Keeps aliases from multiplying the document beyond what a reader can afford.
  bool count(std::size_t size, SourceMark mark) {
    expanded_ += size;
    if (expanded_ > kMaxExpandedSize) {
      return stop(fmt::format("aliases expand the document beyond {} bytes", kMaxExpandedSize),
                  mark);
    }
    return true;
  }

  static std::shared_ptr<Node> new_node(NodeKind kind, SourceMark mark) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->mark = mark;
    return node;
  }

  std::uint64_t define(const std::string& anchor, NodePtr node) {
    Anchor& entry = anchors_[anchor];
    entry.definition = ++definitions_;
    entry.node = std::move(node);
    return entry.definition;
  }

  bool scalar(Event& event) {
    const bool plain = event.plain && !event.tagged;
    auto node =
        new_node(plain && is_null_word(event.text) ? NodeKind::Null : NodeKind::Scalar, event.mark);
    node->plain = plain && node->kind == NodeKind::Scalar;
    node->text = std::move(event.text);
    node->expanded = 1 + node->text.size();
    if (!count(node->expanded, node->mark)) return false;
    if (!event.anchor.empty()) define(event.anchor, node);
    return attach(node, node->mark);
  }

  bool alias(const Event& event) {
    const auto found = anchors_.find(event.anchor);
    if (found == anchors_.end()) return stop(kAliasToNothing, event.mark);
    const NodePtr& target = found->second.node;
    if (!target) return stop(kAliasInsideItself, event.mark);
    if (static_cast<int>(open_.size()) + target->height > kMaxNesting) {
      return stop_nesting(event.mark);
    }
    return count(target->expanded, event.mark) && attach(target, event.mark);
  }

  bool open(NodeKind kind, const Event& event) {
    if (static_cast<int>(open_.size()) >= kMaxNesting) return stop_nesting(event.mark);
    auto node = new_node(kind, event.mark);
    node->complete = false;
    if (!count(1, node->mark)) return false;
    // Attached at once, so that a document that breaks off keeps what was read of it.
    if (!attach(node, node->mark)) return false;
    std::uint64_t definition = 0;
    if (!event.anchor.empty()) definition = define(event.anchor, nullptr);
    open_.push_back(OpenCollection{std::move(node), event.anchor, definition, {}});
    return true;
  }

  bool close() {
    OpenCollection closing = std::move(open_.back());
    open_.pop_back();
    Node& node = *closing.node;
    node.complete = true;
    std::size_t expanded = 1;
    int inner_height = 0;
    const auto take = [&](const NodePtr& child) {
      if (!child) return;
      expanded += child->expanded;
      inner_height = std::max(inner_height, child->height);
    };
    for (const NodePtr& item : node.items) {
      take(item);
    }
    for (const Entry& entry : node.entries) {
      take(entry.key);
      take(entry.value);
    }
    node.expanded = expanded;
    node.height = inner_height + 1;
    if (!closing.anchor.empty()) {
      // Unless a node inside took the anchor over, it names this collection from now on.
      Anchor& entry = anchors_[closing.anchor];
      if (entry.definition == closing.definition) entry.node = closing.node;
    }
    if (!open_.empty()) {
      Node& parent = *open_.back().node;
      if (parent.kind == NodeKind::Mapping && parent.entries.back().key == closing.node &&
          !parent.entries.back().value) {
        return stop(kComplexKey, node.mark);
      }
    }
    return true;
  }

  bool in_key_place() const {
    if (open_.empty()) return false;
    const Node& top = *open_.back().node;
    return top.kind == NodeKind::Mapping && (top.entries.empty() || top.entries.back().value);
  }

  // Marks every open collection that has none yet, so that even a collection the text breaks
  // off in knows of the repeated keys before the break. Faults come in the order of the text:
  // once a collection has one, so have all around it.
  void note_repeated_key(const std::shared_ptr<const Fault>& repeated) {
    if (!repeated) return;
    for (auto open = open_.rbegin(); open != open_.rend() && !open->node->repeated_key; ++open) {
      open->node->repeated_key = repeated;
    }
  }

  bool attach(const NodePtr& child, SourceMark mark) {
    if (open_.empty()) {
      root_ = child;
      return true;
    }
    OpenCollection& top = open_.back();
    Node& parent = *top.node;
    if (parent.kind == NodeKind::Sequence) {
      parent.items.push_back(child);
    } else if (in_key_place()) {
      if (child->kind == NodeKind::Sequence || child->kind == NodeKind::Mapping) {
        if (child->complete) return stop(kComplexKey, mark);
      } else if (!top.keys.insert(canonical_key(*child)).second) {
        const bool text_key = scalar_type(*child) == ScalarType::String;
        note_repeated_key(std::make_shared<const Fault>(
            Fault{"duplicate key " + (text_key ? quote_text(child->text) : describe_value(*child)),
                  mark}));
      }
      parent.entries.push_back(Entry{child, nullptr});
    } else {
      parent.entries.back().value = child;
    }
    // What an alias names was marked when it was read; a new collection has nothing yet.
    note_repeated_key(child->repeated_key);
    return true;
  }

  NodePtr root_;
  std::optional<Fault> fault_;
  std::vector<OpenCollection> open_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::uint64_t definitions_ = 0;
  std::size_t expanded_ = 0;
};

}  // namespace

std::string Document::describe(const Fault& what) const {
  if (!what.mark.known()) return what.message;
  return fmt::format("{} at line {} column {}", what.message, what.mark.line + 1,
                     what.mark.column + 1);
}

Document parse_document(std::string_view text) {
  Document document;
  // A zero byte would end the text for many readers, so what they read would not be this text.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    document.fault = Fault{std::string(kNulCharacter), place_of(text, nul)};
    return document;
  }

  EventParser events(text);
  // A stream's first event, if any, starts its first document.
  if (!events.next()) {
    document.fault = events.fault();
    return document;
  }
  document.found = true;
  TreeBuilder builder;
  const bool whole = builder.read_document(events);
  document.root = builder.root();
  if (!whole) {
    if (builder.fault()) {
      document.fault = builder.fault();
    } else {
      document.fault = events.fault().value_or(Fault{std::string(kDocumentBrokenOff), {}});
    }
    return document;
  }

  // What follows the first document: the next one's start, a syntax fault, or nothing.
  if (const std::optional<Event> next = events.next()) {
    document.after_first = Fault{std::string(kSecondDocument), next->mark};
  } else {
    document.after_first = events.fault();
  }
  return document;
}

}  // namespace kestrum::yaml
