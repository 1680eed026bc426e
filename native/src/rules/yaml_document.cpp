#include "rules/yaml_document.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "base/text.hpp"
#include "rules/yaml_schema.hpp"

namespace kestrum::yaml {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kSecondDocument =
    "only one document is allowed, but a second one begins";

constexpr std::string_view kComplexKey =
    "a sequence or mapping used as a mapping key is not supported";

constexpr std::string_view kNulCharacter = "YAML allows no NUL character, but the text holds one";

// Thrown from an event handler to end yaml-cpp's parse early; never leaves this file.
struct StopParsing {};

SourceMark source_mark(const YAML::Mark& mark) {
  if (mark.is_null()) return {};
  return {mark.pos, mark.line};
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// yaml-cpp reports a null without the word it was written with, and for a value that was
// left out it gives the place of whatever token comes next. This finds the word in the text:
// past the node's anchor, if any, a null word that ends where a plain scalar ends. In a value's
// place, a word followed by ":" is the next key, so the value itself was left out.
std::string null_word_at(std::string_view text, std::size_t pos, bool value_place) {
  while (pos < text.size()) {
    if (is_blank(text[pos])) {
      ++pos;
    } else if (text[pos] == '&') {
      while (pos < text.size() && !is_blank(text[pos])) {
        ++pos;
      }
    } else if (text[pos] == '#') {
      while (pos < text.size() && text[pos] != '\n') {
        ++pos;
      }
    } else {
      break;
    }
  }
  static constexpr std::array<std::string_view, 4> kWords = {"~", "null", "Null", "NULL"};
  for (std::string_view word : kWords) {
    if (!text.substr(pos).starts_with(word)) continue;
    std::size_t end = pos + word.size();
    if (end < text.size() && !is_blank(text[end]) &&
        std::string_view(",]}:").find(text[end]) == std::string_view::npos) {
      continue;
    }
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
      ++end;
    }
    if (value_place && end < text.size() && text[end] == ':') return "";
    return std::string(word);
  }
  return "";
}

class TreeBuilder final : public YAML::EventHandler {
 public:
  explicit TreeBuilder(std::string_view source) : source_(source) {}

  NodePtr root() const { return root_; }
  bool found() const { return found_; }
  const std::optional<Fault>& fault() const { return fault_; }

  void OnDocumentStart(const YAML::Mark&) override { found_ = true; }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto node = new_node(NodeKind::Null, mark);
    if (mark.pos >= 0) {
      node->text = null_word_at(source_, static_cast<std::size_t>(mark.pos), !in_key_place());
    }
    count(1 + node->text.size(), node->mark);
    add_leaf(std::move(node), anchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    auto node = new_node(NodeKind::Scalar, mark);
    node->text = value;
    node->plain = tag == "?";  // "!" marks quoted and block scalars, anything else a tag
    count(1 + node->text.size(), node->mark);
    add_leaf(std::move(node), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const auto found = anchors_.find(anchor);
    if (found == anchors_.end()) {
      stop("an alias refers to a node that contains it", source_mark(mark));
    }
    const NodePtr& target = found->second;
    if (static_cast<int>(open_.size()) + target->height > kMaxNesting) stop_nesting(mark);
    count(target->expanded, source_mark(mark));
    attach(target, source_mark(mark));
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(NodeKind::Sequence, mark, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(NodeKind::Mapping, mark, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct OpenCollection {
    std::shared_ptr<Node> node;
    YAML::anchor_t anchor = YAML::NullAnchor;
    std::unordered_set<std::string> keys;  // canonical keys so far, for mappings
  };

  [[noreturn]] void stop(std::string_view message, SourceMark mark) {
    fault_ = Fault{std::string(message), mark};
    throw StopParsing{};
  }
  [[noreturn]] void stop_nesting(const YAML::Mark& mark) {
    stop(fmt::format("collections nest deeper than {} levels", kMaxNesting), source_mark(mark));
  }

  // Keeps aliases from multiplying the document beyond what a reader can afford.
  void count(std::size_t size, SourceMark mark) {
    expanded_ += size;
    if (expanded_ > kMaxExpandedSize) {
      stop(fmt::format("aliases expand the document beyond {} bytes", kMaxExpandedSize), mark);
    }
  }

  std::shared_ptr<Node> new_node(NodeKind kind, const YAML::Mark& mark) const {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->mark = source_mark(mark);
    return node;
  }

  bool in_key_place() const {
    if (open_.empty()) return false;
    const Node& top = *open_.back().node;
    return top.kind == NodeKind::Mapping && (top.entries.empty() || top.entries.back().value);
  }

  void add_leaf(std::shared_ptr<Node> node, YAML::anchor_t anchor) {
    node->expanded = 1 + node->text.size();
    if (anchor != YAML::NullAnchor) anchors_[anchor] = node;
    attach(node, node->mark);
  }

  void open(NodeKind kind, const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (static_cast<int>(open_.size()) >= kMaxNesting) stop_nesting(mark);
    auto node = new_node(kind, mark);
    node->complete = false;
    count(1, node->mark);
    // Attached at once, so that a document that breaks off keeps what was read of it.
    attach(node, node->mark);
    open_.push_back(OpenCollection{std::move(node), anchor, {}});
  }

  void close() {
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
    if (closing.anchor != YAML::NullAnchor) anchors_[closing.anchor] = closing.node;
    if (!open_.empty()) {
      Node& parent = *open_.back().node;
      if (parent.kind == NodeKind::Mapping && parent.entries.back().key == closing.node &&
          !parent.entries.back().value) {
        stop(kComplexKey, node.mark);
      }
    }
  }

  // Marks every open collection that has none yet, so that even a collection the text breaks
  // off in knows of the repeated keys before the break. Faults come in the order of the text:
  // once a collection has one, so have all around it.
  void note_repeated_key(const std::optional<Fault>& repeated) {
    if (!repeated) return;
    for (auto open = open_.rbegin(); open != open_.rend() && !open->node->repeated_key; ++open) {
      open->node->repeated_key = repeated;
    }
  }

  void attach(const NodePtr& child, SourceMark mark) {
    if (open_.empty()) {
      root_ = child;
      return;
    }
    OpenCollection& top = open_.back();
    Node& parent = *top.node;
    if (parent.kind == NodeKind::Sequence) {
      parent.items.push_back(child);
    } else if (in_key_place()) {
      if (child->kind == NodeKind::Sequence || child->kind == NodeKind::Mapping) {
        if (child->complete) stop(kComplexKey, mark);
      } else if (!top.keys.insert(canonical_key(*child)).second) {
        const bool text_key = scalar_type(*child) == ScalarType::String;
        note_repeated_key(
            Fault{"duplicate key " + (text_key ? quote_text(child->text) : describe_value(*child)),
                  mark});
      }
      parent.entries.push_back(Entry{child, nullptr});
    } else {
      parent.entries.back().value = child;
    }
    // What an alias names was marked when it was read; a new collection has nothing yet.
    note_repeated_key(child->repeated_key);
  }

  std::string_view source_;
  NodePtr root_;
  bool found_ = false;
  std::optional<Fault> fault_;
  std::vector<OpenCollection> open_;
  std::unordered_map<YAML::anchor_t, NodePtr> anchors_;
  std::size_t expanded_ = 0;
};

// Only notes where a second document starts.
class DocumentStartProbe final : public YAML::EventHandler {
 public:
  SourceMark start;

  void OnDocumentStart(const YAML::Mark& mark) override {
    start = source_mark(mark);
    throw StopParsing{};
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

Fault syntax_fault(const YAML::Exception& error) {
  return Fault{"syntax error: " + error.msg, source_mark(error.mark)};
}

}  // namespace

std::string Document::describe(const Fault& what) const {
  if (what.mark.pos < 0) return what.message;
  // yaml-cpp counts bytes after a byte order mark; columns are told in characters.
  const std::size_t skipped = std::string_view(text).starts_with(kByteOrderMark) ? 3 : 0;
  const std::size_t pos = std::min(text.size(), skipped + static_cast<std::size_t>(what.mark.pos));
  std::size_t line_start = skipped;
  if (pos > skipped) {
    const std::size_t newline = text.rfind('\n', pos - 1);
    if (newline != std::string::npos && newline >= skipped) line_start = newline + 1;
  }
  std::size_t column = 1;
  for (std::size_t i = line_start; i < pos; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return fmt::format("{} at line {} column {}", what.message, what.mark.line + 1, column);
}

Document parse_document(std::string text) {
  Document document;
  document.text = std::move(text);
  std::string_view source = document.text;
  if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
  // yaml-cpp takes zero bytes at the start for UTF-16 or UTF-32 and a zero byte elsewhere for the
  // end of the text, so what it would read is not this text, nor would its places fit it.
  if (const std::size_t nul = source.find('\0'); nul != std::string_view::npos) {
    const auto line = std::count(source.begin(), source.begin() + nul, '\n');
    document.fault = Fault{std::string(kNulCharacter),
                           SourceMark{static_cast<int>(nul), static_cast<int>(line)}};
    return document;
  }

  std::istringstream input(document.text);
  YAML::Parser parser(input);
  TreeBuilder builder(source);
  bool finished = false;
  try {
    finished = parser.HandleNextDocument(builder);
  } catch (const StopParsing&) {
    document.fault = builder.fault();
  } catch (const YAML::Exception& error) {
    document.fault = syntax_fault(error);
  }
  document.found = builder.found();
  document.root = builder.root();
  if (!finished || document.fault) return document;

  DocumentStartProbe probe;
  try {
    if (parser.HandleNextDocument(probe)) {
      document.after_first = Fault{std::string(kSecondDocument), {}};
    }
  } catch (const StopParsing&) {
    document.after_first = Fault{std::string(kSecondDocument), probe.start};
  } catch (const YAML::Exception& error) {
    document.after_first = syntax_fault(error);
  }
  return document;
}

}  // namespace kestrum::yaml
