// The document reader: a small recursive-descent tokenizer of our own, since
// exact places matter more here than reuse (a library lexer reads ahead and
// reports its own texts).
//
// Places follow the launcher's historical reader: a fault found in a byte
// that was looked at but not taken (a wrong separator, a bad first byte)
// names that byte; a fault found after taking bytes (a bad escape, a value
// of the wrong kind) names the last byte taken.
//
// The tree is built as it is read: each value is appended to one flat array
// (a container first, then its entries), so nothing is copied once placed.
// Strings are decoded inside the tree's copy of the text: a decoded string
// is never longer than its escaped form, so it fits where it was written.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/json/json.h"
#include "platform/json/number.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace velmora::json {
namespace detail {
namespace {

constexpr int max_depth = 127;

// Places are 32-bit: a longer text is refused whole.
constexpr std::size_t max_text = std::numeric_limits<std::uint32_t>::max() - 1;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// A byte a string holds as it is.
bool is_plain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

}  // namespace

class Builder {
 public:
  explicit Builder(std::string_view text) : size_(text.size()) {
    if (size_ > max_text) return;
    tree_.text_copy_.reset(static_cast<char*>(std::malloc(size_ + 1)));
    if (!tree_.text_copy_) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(tree_.text_copy_.get(), text.data(), size_);
    tree_.text_size_ = size_;
    text_ = tree_.text_copy_.get();
    // About one node per 16 bytes of a real document; the array grows as needed.
    reserve(size_ / 16 + 16);
  }

  Document run() {
    if (size_ > max_text) return Document{Tree(), Error{"document too large", std::nullopt}};
    std::uint32_t root = push();
    if (value(root)) {
      skip_space();
      if (!at_end()) fail("trailing characters", ahead());
    }
    finish();
    return Document{std::move(tree_), std::move(fault_)};
  }

 private:
  Tree tree_;
  char* text_ = nullptr;
  std::size_t size_ = 0;
  Node* nodes_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;

  std::size_t index_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  int depth_ = 0;
  std::optional<Error> fault_;

  // --- the flat array of nodes ---

  // realloc lets a large array grow in place (the system remaps its pages)
  // instead of holding the old and the new copy at once.
  void reserve(std::size_t capacity) {
    void* grown = std::realloc(tree_.nodes_.get(), capacity * sizeof(Node));
    if (grown == nullptr) throw std::bad_alloc();
    (void)tree_.nodes_.release();
    tree_.nodes_.reset(static_cast<Node*>(grown));
    nodes_ = static_cast<Node*>(grown);
    capacity_ = capacity;
  }

  // A new null node at the end; nodes may move, so they are named by index.
  std::uint32_t push() {
    if (count_ == capacity_) reserve(capacity_ * 2);
    new (nodes_ + count_) Node();
    return static_cast<std::uint32_t>(count_++);
  }

  Node& at(std::uint32_t slot) { return nodes_[slot]; }

  void finish() {
    if (count_ < capacity_) reserve(count_);
    tree_.nodes_size_ = count_;
    tree_.Node::operator=(nodes_[0]);
    if (tree_.is_container()) {
      tree_.detached_ = true;
      tree_.first_ = nodes_ + 1;
    }
  }

  // --- reading ---

  bool at_end() const { return index_ >= size_; }
  unsigned char peek() const { return static_cast<unsigned char>(text_[index_]); }

  Position place(std::size_t column) const { return {line_, static_cast<std::uint32_t>(column)}; }

  // The last byte taken.
  Position here() const { return place(index_ - line_start_); }

  // The next byte, as if it were taken (the last byte at the end).
  Position ahead() const {
    if (at_end()) return here();
    if (peek() == '\n') return {line_ + 1, 0};
    return place(index_ + 1 - line_start_);
  }

  unsigned char take() {
    unsigned char c = peek();
    ++index_;
    if (c == '\n') {
      ++line_;
      line_start_ = index_;
    }
    return c;
  }

  void skip_space() {
    while (!at_end() && is_space(peek())) take();
  }

  bool fail(std::string message, Position where) {
    fault_ = Error{std::move(message), where};
    return false;
  }

  // What stands in for a value cut by the fault: null, placed just after the
  // fault so that nothing read from it can come before the fault.
  void placeholder(std::uint32_t slot) {
    Node& node = at(slot);
    node = Node();
    Position where = *fault_->position;
    node.start = node.end = {where.line, where.column + 1};
  }

  bool value(std::uint32_t slot) {
    skip_space();
    if (at_end()) {
      fail("EOF while parsing a value", ahead());
      placeholder(slot);
      return false;
    }
    at(slot).start = ahead();
    if (parse_value(slot)) return true;
    if (at(slot).is_container())
      at(slot).end = *fault_->position;
    else
      placeholder(slot);
    return false;
  }

  bool parse_value(std::uint32_t slot) {
    switch (peek()) {
      case 'n':
        return literal(slot, "null", Kind::null, false);
      case 't':
        return literal(slot, "true", Kind::boolean, true);
      case 'f':
        return literal(slot, "false", Kind::boolean, false);
      case '"': {
        take();
        std::string_view text;
        if (!string(text)) return false;
        set_text(at(slot), Kind::string, text);
        at(slot).end = here();
        return true;
      }
      case '[':
      case '{':
        return container(slot);
      default:
        if (peek() == '-' || is_digit(peek())) return number(slot);
        return fail("expected value", ahead());
    }
  }

  static void set_text(Node& node, Kind kind, std::string_view text) {
    node.kind = kind;
    node.text_ = text.data();
    node.size_ = static_cast<std::uint32_t>(text.size());
  }

  bool literal(std::uint32_t slot, std::string_view word, Kind kind, bool boolean) {
    take();
    for (char expected : word.substr(1)) {
      if (at_end()) return fail("EOF while parsing a value", here());
      if (take() != static_cast<unsigned char>(expected)) return fail("expected ident", here());
    }
    Node& node = at(slot);
    node.kind = kind;
    node.boolean_ = boolean;
    node.end = here();
    return true;
  }

  bool number(std::uint32_t slot) {
    std::size_t first = index_;
    bool negative = peek() == '-';
    if (negative) take();
    if (at_end()) return fail("EOF while parsing a value", here());
    unsigned char lead = take();
    if (lead == '0') {
      if (!at_end() && is_digit(peek())) return fail("invalid number", ahead());
    } else if (is_digit(lead)) {
      while (!at_end() && is_digit(peek())) take();
    } else {
      return fail("invalid number", here());
    }
    bool floating = false;
    if (!at_end() && peek() == '.') {
      take();
      std::size_t digits = 0;
      while (!at_end() && is_digit(peek())) take(), ++digits;
      if (digits == 0) return fail(at_end() ? "EOF while parsing a value" : "invalid number", ahead());
      floating = true;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      take();
      if (!at_end() && (peek() == '+' || peek() == '-')) take();
      if (at_end()) return fail("EOF while parsing a value", here());
      if (!is_digit(take())) return fail("invalid number", here());
      while (!at_end() && is_digit(peek())) take();
      floating = true;
    }
    std::string_view text(text_ + first, index_ - first);
    std::optional<Kind> kind = classify(text, negative, floating);
    if (!kind) return fail("number out of range", here());
    set_text(at(slot), *kind, text);
    at(slot).end = here();
    return true;
  }

  // Integers that fit stay integers; anything else (a fraction, an exponent,
  // "-0", too large for 64 bits) is floating, as the launcher's reader does.
  // None when too far from zero even for a double.
  static std::optional<Kind> classify(std::string_view text, bool negative, bool floating) {
    if (!floating) {
      std::uint64_t magnitude = 0;
      const char* digits = text.data() + (negative ? 1 : 0);
      auto [end, error] = std::from_chars(digits, text.data() + text.size(), magnitude);
      constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
      if (error == std::errc{} && !negative) return Kind::unsigned_integer;
      if (error == std::errc{} && magnitude != 0 && magnitude <= most_negative) return Kind::negative_integer;
    }
    if (!read_floating(text)) return std::nullopt;
    return Kind::floating;
  }

  // After the opening quote; stops after the closing quote. The decoded text
  // is written over the escaped one, from where the string began.
  bool string(std::string_view& out) {
    const std::size_t begin = index_;
    std::size_t written = begin;
    while (true) {
      const std::size_t run = index_;
      while (!at_end() && is_plain(peek())) ++index_;  // no line feed among them
      if (written != run) std::memmove(text_ + written, text_ + run, index_ - run);
      written += index_ - run;
      if (at_end()) return fail("EOF while parsing a string", here());
      unsigned char c = peek();
      if (c == '"') {
        take();
        out = std::string_view(text_ + begin, written - begin);
        if (!velmora::text::is_valid_utf8(out)) return fail("invalid unicode code point", here());
        return true;
      }
      take();
      if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string", here());
      if (!escape(written)) return false;
    }
  }

  void put(std::size_t& written, char c) { text_[written++] = c; }

  bool escape(std::size_t& written) {
    if (at_end()) return fail("EOF while parsing a string", here());
    switch (take()) {
      case '"':
        put(written, '"');
        return true;
      case '\\':
        put(written, '\\');
        return true;
      case '/':
        put(written, '/');
        return true;
      case 'b':
        put(written, '\b');
        return true;
      case 'f':
        put(written, '\f');
        return true;
      case 'n':
        put(written, '\n');
        return true;
      case 'r':
        put(written, '\r');
        return true;
      case 't':
        put(written, '\t');
        return true;
      case 'u':
        return unicode_escape(written);
      default:
        return fail("invalid escape", here());
    }
  }

  bool unicode_escape(std::size_t& written) {
    std::uint32_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape", here());
    if (first < 0xD800 || first > 0xDBFF) {
      written += velmora::text::encode_utf8(first, text_ + written);
      return true;
    }
    // A leading surrogate must be followed at once by "\u" and a trailing one.
    for (unsigned char expected : {'\\', 'u'}) {
      if (at_end()) return fail("EOF while parsing a string", here());
      if (take() != expected) return fail("unexpected end of hex escape", here());
    }
    std::uint32_t second = 0;
    if (!hex4(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape", here());
    written +=
        velmora::text::encode_utf8(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), text_ + written);
    return true;
  }

  // Four hex digits, taken together: the fault is placed after all four.
  bool hex4(std::uint32_t& out) {
    if (size_ - index_ < 4) {
      while (!at_end()) take();
      return fail("EOF while parsing a string", here());
    }
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      int digit = text::hex_digit_value(take());
      if (digit < 0)
        valid = false;
      else
        out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return valid || fail("invalid escape", here());
  }

  // An array or an object at the current byte. Whatever happens, the node
  // ends up spanning the entries appended after it.
  bool container(std::uint32_t slot) {
    if (++depth_ > max_depth) return fail("recursion limit exceeded", ahead());
    const bool array = peek() == '[';
    at(slot).kind = array ? Kind::array : Kind::object;
    take();
    bool read = array ? elements(slot) : members(slot);
    at(slot).span_ = static_cast<std::uint32_t>(count_ - slot);
    return read;
  }

  void close(std::uint32_t slot) {
    take();
    at(slot).end = here();
    --depth_;
  }

  // Before each element or member: the closing bracket, or a separator
  // (none before the first), then something that may start an entry.
  // Returns 1 to read an entry, 0 when closed, -1 on a fault.
  int next_entry(std::uint32_t slot, bool first, char closing, std::string_view eof_text,
                 std::string_view separator_text) {
    skip_space();
    if (at_end()) return fail(std::string(eof_text), ahead()), -1;
    if (peek() == static_cast<unsigned char>(closing)) return close(slot), 0;
    if (!first) {
      if (peek() != ',') return fail(std::string(separator_text), ahead()), -1;
      take();
      skip_space();
    }
    if (at_end()) return fail("EOF while parsing a value", ahead()), -1;
    if (peek() == static_cast<unsigned char>(closing)) return fail("trailing comma", ahead()), -1;
    return 1;
  }

  bool elements(std::uint32_t slot) {
    for (bool first = true;; first = false) {
      int next = next_entry(slot, first, ']', "EOF while parsing a list", "expected `,` or `]`");
      if (next <= 0) return next == 0;
      std::uint32_t element = push();
      ++at(slot).size_;
      if (!value(element)) return false;
    }
  }

  bool members(std::uint32_t slot) {
    for (bool first = true;; first = false) {
      int next = next_entry(slot, first, '}', "EOF while parsing an object", "expected `,` or `}`");
      if (next <= 0) return next == 0;
      if (!member(slot)) return false;
    }
  }

  // A member is two nodes: its key (a string ending where the key's faults
  // are placed) and its value.
  bool member(std::uint32_t slot) {
    if (peek() != '"') return fail("key must be a string", ahead());
    const Position key_start = ahead();
    take();
    std::string_view key;
    if (!string(key)) return false;
    skip_space();
    std::uint32_t key_slot = push();
    ++at(slot).size_;
    set_text(at(key_slot), Kind::string, key);
    at(key_slot).start = key_start;
    at(key_slot).end = here();
    std::uint32_t value_slot = push();
    bool colon = at_end()        ? fail("EOF while parsing an object", ahead())
                 : peek() != ':' ? fail("expected `:`", ahead())
                                 : (take(), true);
    if (!colon) {
      placeholder(value_slot);
      return false;
    }
    return value(value_slot);
  }
};

}  // namespace detail

Document parse_partial(std::string_view text) { return detail::Builder(text).run(); }

Result<Tree> parse(std::string_view text) {
  Document document = parse_partial(text);
  if (document.fault) return std::unexpected(std::move(*document.fault));
  return std::move(document.root);
}

bool comes_first(const Error& reader_error, const Error& syntax) {
  if (!reader_error.position || reader_error.position->line == 0) return false;
  if (!syntax.position) return true;
  return *reader_error.position < *syntax.position;
}

}  // namespace velmora::json
