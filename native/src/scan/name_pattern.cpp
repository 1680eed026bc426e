/*
 * Compiles a name pattern into a list of states and matches a name by running every live state
 * side by side over its bytes. compile appends states in pattern order: each Byte, AnyByte, Set or
 * Star moves on to the next index, Split and Jump states build brace groups, and a final Accept
 * closes the list. The constructor then turns a pattern made only of Byte states into plain text
 * compared with ==. run keeps the live states in a bit set, adds the moves that read no byte
 * through add_closure, and accepts when the Accept is live after the last byte.
 */
#include "scan/name_pattern.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace kestrum {
namespace {

// Both slash kinds count as separators on every platform, so "?" and "*" never match either.
bool is_separator(unsigned char c) {
  return c == '/' || c == '\\';
}

// Only b, n, r and t map to control bytes; any other escaped byte, such as "\", "]" or "-", stands
// for itself.
unsigned char unescape(unsigned char c) {
  switch (c) {
    case 'b':
      return '\b';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return c;
  }
}

// One member byte of a set at `pos`, escapes resolved; nothing when the pattern ends first.
std::optional<unsigned char> read_set_byte(std::string_view pattern, std::size_t& pos) {
  if (pos >= pattern.size()) return std::nullopt;
  if (pattern[pos] != '\\') return static_cast<unsigned char>(pattern[pos++]);
  // A backslash as the pattern's last byte leaves the set unreadable, like a set that is never
  // closed.
  if (pos + 1 >= pattern.size()) return std::nullopt;
  pos += 2;
  return unescape(static_cast<unsigned char>(pattern[pos - 1]));
}

// The set that starts with the "[" at `pos`; on success `pos` is past its "]".
std::optional<std::bitset<256>> read_set(std::string_view pattern, std::size_t& pos) {
  std::size_t i = pos + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  std::bitset<256> members;
  // `first` lets a "]" right after "[" or the negation mark be a member: "[]a]" holds "]" and "a".
  for (bool first = true;; first = false) {
    if (i >= pattern.size()) return std::nullopt;
    if (pattern[i] == ']' && !first) break;
    const auto low = read_set_byte(pattern, i);
    if (!low) return std::nullopt;
    // A "-" makes a range only when a byte other than "]" follows, so "[a-]" holds "a" and "-";
    // ranges are inclusive, and a reversed one such as "z-a" sets nothing because the loop starts
    // past its end.
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      const auto high = read_set_byte(pattern, i);
      if (!high) return std::nullopt;
      for (unsigned b = *low; b <= *high; ++b)
        members.set(b);
    } else {
      members.set(*low);
    }
  }
  pos = i + 1;
  // All 256 bits flip after the members are read, so "[!a]" matches every byte but "a", separators
  // included.
  if (negated) members.flip();
  return members;
}

// A bit set of states, on the stack for the patterns people write.
class StateSet {
 public:
  // The word count is rounded up, e.g. 65 states need 2 words; up to 512 states fit in the 8
  // inline words, and larger sets use the heap.
  explicit StateSet(std::size_t states) : words_((states + 63) / 64) {
    if (words_ > inline_words_.size()) heap_ = std::make_unique<std::uint64_t[]>(words_);
    clear();
  }
  std::uint64_t* data() { return heap_ ? heap_.get() : inline_words_.data(); }
  const std::uint64_t* data() const { return heap_ ? heap_.get() : inline_words_.data(); }
  void clear() { std::fill(data(), data() + words_, 0); }
  bool test(std::uint32_t s) const { return (data()[s / 64] >> (s % 64)) & 1; }
  // Sets the bit; false when it was set already.
  bool insert(std::uint32_t s) {
    std::uint64_t& word = data()[s / 64];
    const std::uint64_t bit = std::uint64_t{1} << (s % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
  bool empty() const {
    for (std::size_t i = 0; i < words_; ++i) {
      if (data()[i] != 0) return false;
    }
    return true;
  }
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = 0; i < words_; ++i) {
      // word &= word - 1 clears the lowest set bit, so each pass visits one member, in rising
      // order.
      for (std::uint64_t word = data()[i]; word != 0; word &= word - 1) {
        visit(static_cast<std::uint32_t>(i * 64 + static_cast<unsigned>(__builtin_ctzll(word))));
      }
    }
  }
  // The inline arrays are swapped by value along with the heap pointers, so data() of each set
  // still reaches its own words.
  void swap(StateSet& other) {
    std::swap(words_, other.words_);
    std::swap(inline_words_, other.inline_words_);
    std::swap(heap_, other.heap_);
  }

 private:
  std::size_t words_;
  std::array<std::uint64_t, 8> inline_words_{};
  std::unique_ptr<std::uint64_t[]> heap_;
};

}  // namespace

NamePattern::NamePattern(std::string_view pattern) {
  if (!compile(pattern)) {
    // Unreadable: the whole text, leading "!" included, stands for itself.
    negated_ = false;
    literal_ = true;
    text_ = std::string(pattern);
    // compile may already have toggled negated_ and pushed states and sets before failing; all of
    // that is dropped so matching relies on text_ alone.
    states_.clear();
    sets_.clear();
    return;
  }
  // Literal when every state but the final Accept is a Byte; "a\,b" gives text "a,b", and the
  // empty pattern gives empty text, which matches only the empty name.
  literal_ = true;
  for (const State& state : states_) {
    if (state.kind == State::Kind::Byte) {
      text_.push_back(static_cast<char>(state.byte));
    } else if (state.kind != State::Kind::Accept) {
      literal_ = false;
    }
  }
  if (literal_) {
    states_.clear();
  } else {
    text_.clear();
  }
}

bool NamePattern::compile(std::string_view pattern) {
  std::size_t pos = 0;
  // Each leading "!" toggles negation, so "!!x" matches like "x", and "!" alone matches every
  // non-empty name.
  while (pos < pattern.size() && pattern[pos] == '!') {
    negated_ = !negated_;
    ++pos;
  }
  // Groups still open: the Split that starts each, and the Jumps that leave its alternatives.
  struct OpenGroup {
    std::uint32_t split;
    std::vector<std::uint32_t> exits;
  };
  std::vector<OpenGroup> groups;
  // No successor is stored for Byte, AnyByte, Set or Star states, because run always moves them on
  // to the next index.
  const auto emit = [&](State::Kind kind, unsigned char byte = 0) {
    states_.push_back(State{kind, byte, 0, {}});
    return static_cast<std::uint32_t>(states_.size() - 1);
  };
  const auto here = [&] { return static_cast<std::uint32_t>(states_.size()); };

  while (pos < pattern.size()) {
    const unsigned char c = static_cast<unsigned char>(pattern[pos]);
    switch (c) {
      case '?':
        emit(State::Kind::AnyByte);
        ++pos;
        break;
      case '*':
        // A run of stars becomes one Star state, so "a**b" compiles like "a*b".
        while (pos < pattern.size() && pattern[pos] == '*')
          ++pos;
        emit(State::Kind::Star);
        break;
      case '[': {
        auto set = read_set(pattern, pos);
        if (!set) return false;
        // A Set state keeps the index of its bit set in target.
        states_[emit(State::Kind::Set)].target = static_cast<std::uint32_t>(sets_.size());
        sets_.push_back(*set);
        break;
      }
      // For "{a,b}c" the states are: 0 Split to 1 and 3, 1 "a", 2 Jump to 5, 3 "b", 4 Jump to 5, 5
      // "c", 6 Accept; each "," adds a start and each alternative ends in a Jump that "}" patches.
      case '{': {
        const std::uint32_t split = emit(State::Kind::Split);
        states_[split].alternatives.push_back(here());
        groups.push_back(OpenGroup{split, {}});
        ++pos;
        break;
      }
      case ',':
      case '}':
        // Outside a group, "," and "}" are plain bytes, so "a,b" and "x}" stay literal.
        if (groups.empty()) {
          emit(State::Kind::Byte, c);
        } else {
          groups.back().exits.push_back(emit(State::Kind::Jump));
          if (c == ',') {
            states_[groups.back().split].alternatives.push_back(here());
          } else {
            for (std::uint32_t exit : groups.back().exits)
              states_[exit].target = here();
            groups.pop_back();
          }
        }
        ++pos;
        break;
      case '\\':
        if (pos + 1 >= pattern.size()) return false;
        emit(State::Kind::Byte, unescape(static_cast<unsigned char>(pattern[pos + 1])));
        pos += 2;
        break;
      default:
        emit(State::Kind::Byte, c);
        ++pos;
        break;
    }
  }
  // An unclosed "{" fails here, and the constructor then treats the whole text as literal.
  if (!groups.empty()) return false;
  emit(State::Kind::Accept);
  return true;
}

bool NamePattern::matches(std::string_view name) const {
  // Negation inverts either result: "!*.log" matches the names that do not end in ".log".
  const bool matched = literal_ ? name == text_ : run(name);
  return matched != negated_;
}

bool NamePattern::run(std::string_view name) const {
  const std::size_t count = states_.size();
  StateSet current(count);
  StateSet next(count);
  // Pending states of a closure; every state enters a set once per step, so `count` suffices.
  std::array<std::uint32_t, 512> inline_stack;
  std::unique_ptr<std::uint32_t[]> heap_stack;
  std::uint32_t* stack = inline_stack.data();
  // More than 512 states get a heap stack of `count` entries; a state is pushed only when insert
  // adds it, so the stack never needs more.
  if (count > inline_stack.size()) {
    heap_stack = std::make_unique<std::uint32_t[]>(count);
    stack = heap_stack.get();
  }

  // Adds `from` and every state reachable from it without reading a byte.
  const auto add_closure = [&](StateSet& set, std::uint32_t from) {
    std::size_t depth = 0;
    // Because insert refuses a state already in the set, cycles such as a Star's self-loop end and
    // each closure pushes at most count states.
    if (set.insert(from)) stack[depth++] = from;
    while (depth > 0) {
      const std::uint32_t s = stack[--depth];
      const State& state = states_[s];
      const auto push = [&](std::uint32_t to) {
        if (set.insert(to)) stack[depth++] = to;
      };
      switch (state.kind) {
        case State::Kind::Split:
          for (std::uint32_t alternative : state.alternatives)
            push(alternative);
          break;
        case State::Kind::Jump:
          push(state.target);
          break;
        case State::Kind::Star:
          // A Star also makes its successor live without reading a byte, which is how it matches
          // the empty run.
          push(s + 1);
          break;
        default:
          break;
      }
    }
  };

  // An empty name is accepted only when the Accept is reachable from state 0 without bytes, e.g.
  // for "*" or "{,a}".
  add_closure(current, 0);
  for (const char ch : name) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    next.clear();
    current.for_each([&](std::uint32_t s) {
      const State& state = states_[s];
      // Byte, AnyByte and Set move on to s + 1 when the byte fits; a Star stays at s and, through
      // its closure, also reaches s + 1.
      switch (state.kind) {
        case State::Kind::Byte:
          if (byte == state.byte) add_closure(next, s + 1);
          break;
        case State::Kind::AnyByte:
          if (!is_separator(byte)) add_closure(next, s + 1);
          break;
        case State::Kind::Set:
          if (sets_[state.target].test(byte)) add_closure(next, s + 1);
          break;
        case State::Kind::Star:
          if (!is_separator(byte)) add_closure(next, s);
          break;
        default:
          break;
      }
    });
    current.swap(next);
    // With no live state no later byte can match, so the loop stops early.
    if (current.empty()) return false;
  }
  // The last state is the Accept that every successful compile appends, so its bit means the whole
  // name matched.
  return current.test(static_cast<std::uint32_t>(count - 1));
}

}  // namespace kestrum
