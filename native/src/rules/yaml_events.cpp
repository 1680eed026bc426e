#include "rules/yaml_events.hpp"

#include <libfyaml.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

namespace kestrum::yaml {
namespace {

constexpr std::string_view kSyntaxError = "syntax error";
constexpr std::string_view kDirectivesWithoutMarker =
    "syntax error: a document after directives must begin with \"---\"";
constexpr std::string_view kNoParser = "the YAML parser could not be set up";

// Errors are collected on the diagnostics object; anything else it would write goes nowhere, so
// that nothing reaches standard error.
void discard_output(fy_diag*, void*, const char*, std::size_t) {}

struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};

// A place in the text and its byte offset, to tell which of two places comes first.
struct Place {
  SourceMark mark;
  std::size_t offset = 0;
};

// libfyaml places a quoted scalar, an anchor and an alias after the character that opens them
// (a quote, "&", "*"), which stands just before on the same line; they begin at that character.
std::optional<Place> place_of(const fy_mark* mark, bool after_indicator = false) {
  if (!mark) return std::nullopt;
  Place place{{mark->line, mark->column}, mark->input_pos};
  if (after_indicator && place.mark.column > 0 && place.offset > 0) {
    --place.mark.column;
    --place.offset;
  }
  return place;
}

std::optional<Place> start_of(fy_token* token, bool after_indicator = false) {
  return place_of(token ? fy_token_start_mark(token) : nullptr, after_indicator);
}

// The first of the places that are known.
SourceMark first_of(std::initializer_list<std::optional<Place>> places) {
  std::optional<Place> first;
  for (const std::optional<Place>& place : places) {
    if (place && (!first || place->offset < first->offset)) first = place;
  }
  return first ? first->mark : SourceMark{};
}

bool is_quoted(fy_token* scalar) {
  const fy_scalar_style style = fy_token_scalar_style(scalar);
  return style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
}

std::string token_text(fy_token* token) {
  std::size_t length = 0;
  const char* text = token ? fy_token_get_text(token, &length) : nullptr;
  return text ? std::string(text, length) : std::string();
}

// A node's properties and its place: where its anchor, tag or content begins, whichever is first.
// A block scalar's content begins on the line after its indicator.
void take_properties(fy_event* raw, fy_token* anchor, fy_token* tag, bool quoted, Event& event) {
  event.anchor = token_text(anchor);
  event.tagged = tag != nullptr;
  event.mark =
      first_of({place_of(fy_event_start_mark(raw), quoted), start_of(anchor, true), start_of(tag)});
}

fy_document_state* document_state(fy_event* raw) {
  return raw->type == FYET_DOCUMENT_START ? raw->document_start.document_state : nullptr;
}

// libfyaml takes a document after %YAML or %TAG directives without the "---" that YAML requires
// between the two.
bool directives_without_start_marker(fy_event* raw) {
  fy_document_state* state = document_state(raw);
  return state && raw->document_start.implicit &&
         (fy_document_state_version_explicit(state) || fy_document_state_tags_explicit(state));
}

// libfyaml's event as ours; nothing for the stream's start and end.
std::optional<Event> convert(fy_event* raw) {
  Event event;
  switch (raw->type) {
    case FYET_DOCUMENT_START:
      // Where its "---" stands, or where a document begun without one begins.
      event.kind = EventKind::DocumentStart;
      if (fy_document_state* state = document_state(raw)) {
        event.mark = first_of({start_of(raw->document_start.document_start),
                               place_of(fy_document_state_start_mark(state))});
      } else {
        event.mark = first_of({start_of(raw->document_start.document_start)});
      }
      return event;
    case FYET_DOCUMENT_END:
      event.kind = EventKind::DocumentEnd;
      event.mark = first_of({start_of(raw->document_end.document_end)});
      return event;
    case FYET_SCALAR:
      event.kind = EventKind::Scalar;
      take_properties(raw, raw->scalar.anchor, raw->scalar.tag, is_quoted(raw->scalar.value),
                      event);
      event.plain = fy_token_scalar_style(raw->scalar.value) == FYSS_PLAIN;
      event.text = token_text(raw->scalar.value);
      return event;
    case FYET_ALIAS:
      event.kind = EventKind::Alias;
      event.anchor = token_text(raw->alias.anchor);
      event.mark = first_of({place_of(fy_event_start_mark(raw), true)});
      return event;
    case FYET_SEQUENCE_START:
      event.kind = EventKind::SequenceStart;
      take_properties(raw, raw->sequence_start.anchor, raw->sequence_start.tag, false, event);
      return event;
    case FYET_MAPPING_START:
      event.kind = EventKind::MappingStart;
      take_properties(raw, raw->mapping_start.anchor, raw->mapping_start.tag, false, event);
      return event;
    case FYET_SEQUENCE_END:
      event.kind = EventKind::SequenceEnd;
      event.mark = first_of({place_of(fy_event_start_mark(raw))});
      return event;
    case FYET_MAPPING_END:
      event.kind = EventKind::MappingEnd;
      event.mark = first_of({place_of(fy_event_start_mark(raw))});
      return event;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct EventParser::Libfyaml {
  std::unique_ptr<fy_diag, DiagDeleter> diag;
  std::unique_ptr<fy_parser, ParserDeleter> parser;  // goes before the diagnostics it reports to
  bool finished = false;
};

EventParser::EventParser(std::string_view text) : libfyaml_(std::make_unique<Libfyaml>()) {
  fy_diag_cfg diag_config{};
  fy_diag_cfg_default(&diag_config);
  diag_config.fp = nullptr;
  diag_config.output_fn = discard_output;
  diag_config.level = FYET_ERROR;
  diag_config.colorize = false;
  libfyaml_->diag.reset(fy_diag_create(&diag_config));
  if (libfyaml_->diag) {
    fy_diag_set_collect_errors(libfyaml_->diag.get(), true);
    fy_parse_cfg config{};
    config.flags =
        static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    config.diag = libfyaml_->diag.get();
    libfyaml_->parser.reset(fy_parser_create(&config));
  }
  // The parser reads the text in place; an empty view may have no address.
  const char* start = text.empty() ? "" : text.data();
  if (!libfyaml_->parser ||
      fy_parser_set_string(libfyaml_->parser.get(), start, text.size()) != 0) {
    fault_ = Fault{std::string(kNoParser), {}};
    libfyaml_->finished = true;
  }
}

EventParser::~EventParser() = default;

std::optional<Event> EventParser::read() {
  fy_parser* parser = libfyaml_->parser.get();
  while (!libfyaml_->finished) {
    fy_event* raw = fy_parser_parse(parser);
    if (!raw) {
      libfyaml_->finished = true;
      take_fault();
      break;
    }
    const bool stream_end = raw->type == FYET_STREAM_END;
    std::optional<Event> event = convert(raw);
    const bool unmarked_document = directives_without_start_marker(raw);
    fy_parser_event_free(parser, raw);
    if (unmarked_document) {
      fault_ = Fault{std::string(kDirectivesWithoutMarker), event->mark};
      libfyaml_->finished = true;
      break;
    }
    if (stream_end) {
      libfyaml_->finished = true;
      take_fault();
    }
    if (event) return event;
  }
  return std::nullopt;
}

void EventParser::take_fault() {
  fy_diag* diag = libfyaml_->diag.get();
  if (!fy_parser_get_stream_error(libfyaml_->parser.get()) && !fy_diag_got_error(diag)) return;
  void* position = nullptr;
  while (const fy_diag_error* error = fy_diag_errors_iterate(diag, &position)) {
    if (error->type != FYET_ERROR) continue;
    // libfyaml counts lines and columns from 1.
    const SourceMark mark = error->line > 0 && error->column > 0
                                ? SourceMark{error->line - 1, error->column - 1}
                                : SourceMark{};
    std::string message(kSyntaxError);
    if (error->msg && *error->msg) message += std::string(": ") + error->msg;
    fault_ = Fault{std::move(message), mark};
    return;
  }
  fault_ = Fault{std::string(kSyntaxError), {}};
}

std::optional<Event> EventParser::next() {
  std::optional<Event> event;
  if (ahead_.empty()) {
    event = read();
  } else {
    event = std::move(ahead_.front());
    ahead_.pop_front();
  }
  if (!event || event->mark.known() || event->kind != EventKind::Scalar) return event;
  // A value left out stands where the next event does.
  for (std::size_t i = 0;; ++i) {
    if (i == ahead_.size()) {
      std::optional<Event> later = read();
      if (!later) {
        if (fault_) event->mark = fault_->mark;
        break;
      }
      ahead_.push_back(std::move(*later));
    }
    if (ahead_[i].mark.known()) {
      event->mark = ahead_[i].mark;
      break;
    }
  }
  return event;
}

}  // namespace kestrum::yaml
