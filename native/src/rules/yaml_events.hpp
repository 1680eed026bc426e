// The events of a YAML text, read with libfyaml's event parser, as plain values.
//
// libfyaml reads the text as YAML 1.2 does (unless a %YAML directive says otherwise) and stops at
// its first syntax fault; its diagnostics are collected here and never printed. Every event that
// stands for a node carries the place where the node begins in the text: its anchor or tag if it
// has one, else its first character (for a block scalar, the first line of its content); a value
// that was left out takes the place of whatever follows it.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrum::yaml {

// A place in the text: 0-based line and column (columns in characters); negative when unknown.
struct SourceMark {
  int line = -1;
  int column = -1;

  bool known() const { return line >= 0; }
};

struct Fault {
  std::string message;
  SourceMark mark;
};

enum class EventKind {
  DocumentStart,
  DocumentEnd,
  Scalar,
  Alias,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
};

struct Event {
  EventKind kind = EventKind::Scalar;
  SourceMark mark;
  // The anchor a node defines, or the one an alias refers to; empty when there is none.
  std::string anchor;
  bool tagged = false;  // the node has an explicit tag ("!" included)
  bool plain = false;   // a scalar written plain: neither quoted nor a block scalar
  std::string text;     // a scalar's value
};

class EventParser {
 public:
  // `text` must outlive the parser.
  explicit EventParser(std::string_view text);
  ~EventParser();
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  // The next event; nothing at the end of the text or at a syntax fault.
  std::optional<Event> next();

  // The syntax fault the parser stopped at, if it did.
  const std::optional<Fault>& fault() const { return fault_; }

 private:
  struct Libfyaml;

  std::optional<Event> read();
  void take_fault();

  std::unique_ptr<Libfyaml> libfyaml_;
  std::deque<Event> ahead_;  // read to find the place of a value that was left out
  std::optional<Fault> fault_;
};

}  // namespace kestrum::yaml
