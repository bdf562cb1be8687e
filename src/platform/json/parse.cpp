// The document reader: a small recursive-descent tokenizer of our own, since
// exact places matter more here than reuse (a library lexer reads ahead and
// reports its own texts).
//
// Places follow the launcher's historical reader: a fault found in a byte
// that was looked at but not taken (a wrong separator, a bad first byte)
// names that byte; a fault found after taking bytes (a bad escape, a value
// of the wrong kind) names the last byte taken.
#include "platform/json/json.h"

#include <charconv>
#include <limits>

#include "platform/text/utf8.h"

namespace velmora::json {
namespace {

constexpr int max_depth = 127;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number too far from zero for a double lies above (true) or below
// the range: the sign of its decimal magnitude decides.
bool overflows(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  long long magnitude = 0;  // digits before the point, leading zeros skipped
  bool leading = true;
  long long zeros_after_point = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (leading && text[i] == '0') continue;
    leading = false;
    ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (!leading) continue;
      if (text[i] != '0') leading = false;
      else ++zeros_after_point;
    }
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  long long scale = magnitude > 0 ? magnitude : -zeros_after_point;
  return scale + exponent > 0;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Document run() {
    Document document;
    if (!value(document.root)) {
      document.fault = std::move(fault_);
      return document;
    }
    skip_space();
    if (!at_end()) {
      fail("trailing characters", ahead());
      document.fault = std::move(fault_);
    }
    return document;
  }

 private:
  std::string_view text_;
  std::size_t index_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  int depth_ = 0;
  std::optional<Error> fault_;

  bool at_end() const { return index_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[index_]); }

  // The last byte taken.
  Position here() const { return {line_, index_ - line_start_}; }

  // The next byte, as if it were taken (the last byte at the end).
  Position ahead() const {
    if (at_end()) return here();
    if (peek() == '\n') return {line_ + 1, 0};
    return {line_, index_ + 1 - line_start_};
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

  bool fail(std::string message, Position at) {
    fault_ = Error{std::move(message), at};
    return false;
  }

  // What stands in for a value cut by the fault: null, placed just after the
  // fault so that nothing read from it can come before the fault.
  Node placeholder() const {
    Node node;
    Position at = *fault_->position;
    node.start = node.end = {at.line, at.column + 1};
    return node;
  }

  bool value(Node& out) {
    skip_space();
    if (at_end()) {
      fail("EOF while parsing a value", ahead());
      out = placeholder();
      return false;
    }
    out.start = ahead();
    if (parse_value(out)) return true;
    if (out.kind == Kind::array || out.kind == Kind::object) out.end = *fault_->position;
    else out = placeholder();
    return false;
  }

  bool parse_value(Node& out) {
    switch (peek()) {
      case 'n':
        return literal(out, "null", Kind::null, false);
      case 't':
        return literal(out, "true", Kind::boolean, true);
      case 'f':
        return literal(out, "false", Kind::boolean, false);
      case '"':
        take();
        out.kind = Kind::string;
        if (!string(out.string)) return false;
        out.end = here();
        return true;
      case '[':
        return array(out);
      case '{':
        return object(out);
      default:
        if (peek() == '-' || is_digit(peek())) return number(out);
        return fail("expected value", ahead());
    }
  }

  bool literal(Node& out, std::string_view word, Kind kind, bool boolean) {
    take();
    for (char expected : word.substr(1)) {
      if (at_end()) return fail("EOF while parsing a value", here());
      if (take() != static_cast<unsigned char>(expected)) return fail("expected ident", here());
    }
    out.kind = kind;
    out.boolean = boolean;
    out.end = here();
    return true;
  }

  bool number(Node& out) {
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
    out.number_text = std::string(text_.substr(first, index_ - first));
    out.end = here();
    return classify(out, negative, floating);
  }

  // Integers that fit stay integers; anything else (a fraction, an exponent,
  // "-0", too large for 64 bits) is floating, as the launcher's reader does.
  bool classify(Node& out, bool negative, bool floating) {
    const std::string& text = out.number_text;
    if (!floating) {
      std::uint64_t magnitude = 0;
      const char* digits = text.data() + (negative ? 1 : 0);
      auto [end, error] = std::from_chars(digits, text.data() + text.size(), magnitude);
      constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
      if (error == std::errc{} && !negative) {
        out.kind = Kind::unsigned_integer;
        out.unsigned_integer = magnitude;
        return true;
      }
      if (error == std::errc{} && magnitude != 0 && magnitude <= most_negative) {
        out.kind = Kind::negative_integer;
        out.negative_integer = static_cast<std::int64_t>(0 - magnitude);
        return true;
      }
    }
    out.kind = Kind::floating;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.floating);
    if (error == std::errc::result_out_of_range) {
      if (overflows(text)) return fail("number out of range", here());
      out.floating = negative ? -0.0 : 0.0;
    }
    return true;
  }

  // After the opening quote; stops after the closing quote.
  bool string(std::string& out) {
    while (true) {
      if (at_end()) return fail("EOF while parsing a string", here());
      unsigned char c = peek();
      if (c == '"') {
        take();
        if (!velmora::text::is_valid_utf8(out)) return fail("invalid unicode code point", here());
        return true;
      }
      if (c == '\\') {
        take();
        if (!escape(out)) return false;
        continue;
      }
      take();
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", here());
      out.push_back(static_cast<char>(c));
    }
  }

  bool escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string", here());
    switch (take()) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return unicode_escape(out);
      default: return fail("invalid escape", here());
    }
  }

  bool unicode_escape(std::string& out) {
    std::uint32_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape", here());
    if (first < 0xD800 || first > 0xDBFF) {
      velmora::text::append_utf8(out, first);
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
    velmora::text::append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return true;
  }

  // Four hex digits, taken together: the fault is placed after all four.
  bool hex4(std::uint32_t& out) {
    if (text_.size() - index_ < 4) {
      while (!at_end()) take();
      return fail("EOF while parsing a string", here());
    }
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_value(take());
      if (digit < 0) valid = false;
      else out = out * 16 + static_cast<std::uint32_t>(digit);
    }
    return valid || fail("invalid escape", here());
  }

  // Opens a container at the current byte, or refuses one level too deep.
  bool open(Node& out, Kind kind) {
    if (++depth_ > max_depth) return fail("recursion limit exceeded", ahead());
    out.kind = kind;
    take();
    return true;
  }

  bool close(Node& out) {
    take();
    out.end = here();
    --depth_;
    return true;
  }

  // Before each element or member: the closing bracket, or a separator
  // (none before the first), then something that may start an entry.
  // Returns 1 to read an entry, 0 when closed, -1 on a fault.
  int next_entry(Node& out, bool first, char closing, std::string_view eof_text, std::string_view separator_text) {
    skip_space();
    if (at_end()) return fail(std::string(eof_text), ahead()), -1;
    if (peek() == static_cast<unsigned char>(closing)) return close(out), 0;
    if (!first) {
      if (peek() != ',') return fail(std::string(separator_text), ahead()), -1;
      take();
      skip_space();
    }
    if (at_end()) return fail("EOF while parsing a value", ahead()), -1;
    if (peek() == static_cast<unsigned char>(closing)) return fail("trailing comma", ahead()), -1;
    return 1;
  }

  bool array(Node& out) {
    if (!open(out, Kind::array)) return false;
    for (bool first = true;; first = false) {
      int next = next_entry(out, first, ']', "EOF while parsing a list", "expected `,` or `]`");
      if (next <= 0) return next == 0;
      out.items.emplace_back();
      if (!value(out.items.back())) return false;
    }
  }

  bool object(Node& out) {
    if (!open(out, Kind::object)) return false;
    for (bool first = true;; first = false) {
      int next = next_entry(out, first, '}', "EOF while parsing an object", "expected `,` or `}`");
      if (next <= 0) return next == 0;
      if (!member(out)) return false;
    }
  }

  bool member(Node& out) {
    if (peek() != '"') return fail("key must be a string", ahead());
    take();
    std::string key;
    if (!string(key)) return false;
    skip_space();
    Member& entry = out.members.emplace_back();
    entry.key = std::move(key);
    entry.key_end = here();
    bool colon = at_end() ? fail("EOF while parsing an object", ahead())
                 : peek() != ':' ? fail("expected `:`", ahead())
                                 : (take(), true);
    if (!colon) {
      entry.value = placeholder();
      return false;
    }
    return value(entry.value);
  }
};

}  // namespace

Document parse_partial(std::string_view text) { return Parser(text).run(); }

Result<Node> parse(std::string_view text) {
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
