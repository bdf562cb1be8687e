// Strict JSON records.
//
// A document is tokenised into a compact tree (`Tree`, whose nodes are
// `Node`s) that keeps every key in document order (duplicates included), the
// kind of each number (unsigned, negative, floating: "4096.0" is floating)
// and where each value begins and ends. Field tables (fields.h) then walk an
// object in document order and give the error texts of the launcher's files and commands:
//
//   missing field `x`                      (at the object's closing brace)
//   duplicate field `x`                    (at the repeated key)
//   invalid type: {found}, expected {what}  (at the offending value)
//   invalid value: {found}, expected {what}
//   trailing characters                    (at the first extra character)
//
// each followed by " at line L column C" when read from a document. Unknown
// keys are skipped whatever they hold; a byte-order mark is refused; nesting
// beyond 127 levels fails.
//
// Wordings of {found}: null, boolean `true`, integer `5`, integer `-1`,
// floating point `17.0`, string "17", sequence, map. A float is written in
// its shortest round-trip form (4096.0, 1000.0 for 1e3, 1e16); a string is
// quoted with `"` and `\` escaped.
// Wordings of {what}: a string, a boolean, u32, u64, i64, f64, a sequence,
// a map, struct Name.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::json {

// A place in a document as the messages report it: the line counts from 1;
// the column counts bytes from the start of that line, so that it names the
// last byte read (column 0 = nothing read yet on this line). Line 0 means
// "not from a document" (a node built in code): such errors carry no place.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
  friend auto operator<=>(const Position&, const Position&) = default;
};

enum class Kind : std::uint8_t {
  null,
  boolean,
  unsigned_integer,
  negative_integer,
  floating,
  string,
  array,
  object
};

class Node;
class Tree;
struct Member;
template <class Entry>
class Entries;
using Items = Entries<Node>;
using Members = Entries<Member>;

namespace detail {
class Builder;
}

// One value of a document. A document's nodes lie in one flat array in
// document order (a container's entries follow it), and its strings and
// numbers are views of the document's own copy of its text: a node takes 32
// bytes whatever it holds. Nodes are therefore only seen by reference, and
// live as long as their `Tree`.
class Node {
 public:
  Kind kind = Kind::null;

 private:
  bool boolean_ = false;
  bool detached_ = false;   // a tree's root: its entries start at first_
  std::uint32_t size_ = 0;  // bytes of text (string, number), or entries (array, object)

 public:
  Position start;  // its first byte
  Position end;    // its last byte (a container's closing bracket)

  // A null placed nowhere; set `kind` for an empty array or object.
  Node() = default;
  // A string built in code; `text` must outlive the node.
  explicit Node(std::string_view text);

  bool boolean() const { return kind == Kind::boolean && boolean_; }
  // A number's value, read from its text (0 for another kind).
  std::uint64_t unsigned_integer() const;
  std::int64_t negative_integer() const;
  double floating() const;
  // The number as written, for messages.
  std::string_view number_text() const;
  // A string's text ("" for another kind).
  std::string_view string() const;

  Items items() const;      // array elements
  Members members() const;  // object members in document order, duplicates kept

  // First member with this key, or nullptr.
  const Node* find(std::string_view key) const;

 protected:
  Node(const Node&) = default;
  Node& operator=(const Node&) = default;

 private:
  template <class Entry>
  friend class Entries;
  friend class Tree;
  friend class detail::Builder;

  bool is_container() const { return kind == Kind::array || kind == Kind::object; }
  const Node* first_entry() const { return detached_ ? first_ : this + 1; }
  // How many nodes this one takes in its document's array.
  std::uint32_t span() const { return is_container() && !detached_ ? span_ : 1; }

  union {
    const char* text_ = nullptr;  // string, number
    std::uint32_t span_;          // array, object: itself and everything inside
    const Node* first_;           // a tree's root array or object
  };
};

static_assert(sizeof(Node) <= 32, "a node must stay compact: large documents hold millions");

// An object member: a view of its key and its value.
struct Member {
  std::string_view key;
  // Where a fault of the key (a duplicate) is reported: the last byte before
  // the ":" (the key's closing quote, or white space after it).
  Position key_end;
  const Node& value;
};

// A container's entries in order: its elements (Entry = Node) or its members
// (Entry = Member). `at` and `[]` walk from the first.
template <class Entry>
class Entries {
 public:
  static constexpr bool of_members = std::is_same_v<Entry, Member>;
  using reference = std::conditional_t<of_members, Member, const Node&>;

  class iterator {
   public:
    using value_type = Entry;
    using reference = Entries::reference;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    reference operator*() const {
      if constexpr (of_members)
        return Member{at_->string(), at_->end, at_[1]};
      else
        return *at_;
    }
    iterator& operator++() {
      // A member is two nodes: its key (a string node ending where the key's
      // faults are placed), then its value.
      at_ += of_members ? 1 + at_[1].span() : at_->span();
      --left_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.left_ == b.left_; }

   private:
    friend class Entries;
    iterator(const Node* at, std::uint32_t left) : at_(at), left_(left) {}
    const Node* at_ = nullptr;
    std::uint32_t left_ = 0;
  };

  Entries() = default;
  Entries(const Node* first, std::uint32_t count) : first_(first), count_(count) {}
  iterator begin() const { return {first_, count_}; }
  iterator end() const { return {}; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  reference front() const { return *begin(); }
  reference operator[](std::size_t index) const {
    iterator at = begin();
    while (index-- > 0) ++at;
    return *at;
  }
  reference at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("no entry " + std::to_string(index));
    return (*this)[index];
  }

 private:
  const Node* first_ = nullptr;
  std::uint32_t count_ = 0;
};

// A parsed document: its root node, which owns the document's nodes and its
// copy of the text. Moving a tree keeps every node in place.
class Tree : public Node {
 public:
  Tree() = default;
  Tree(Tree&& other) noexcept;
  Tree& operator=(Tree&& other) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() = default;

  // Bytes held: the text and the nodes.
  std::size_t memory() const { return text_size_ + nodes_size_ * sizeof(Node); }

 private:
  friend class detail::Builder;
  struct Free {
    void operator()(void* block) const;
  };
  std::unique_ptr<char, Free> text_copy_;
  std::size_t text_size_ = 0;
  std::unique_ptr<Node, Free> nodes_;
  std::size_t nodes_size_ = 0;
};

struct Error {
  std::string message;               // without position
  std::optional<Position> position;  // set when read from a document
  // message + " at line L column C" when it has a place (line above 0).
  std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Parses one whole document: only space, tab, line feed and carriage return
// may stand around the value. No byte-order mark; strings must be UTF-8;
// at most 127 nested arrays and objects. The tree keeps its own copy of the
// text: `text` may go once it returns.
Result<Tree> parse(std::string_view text);

// A document read as far as it is well formed. `fault` is the first syntax
// fault (or trailing characters); `root` then holds everything complete
// before it: an unfinished container keeps its complete members and ends at
// the fault, a value cut by the fault reads as null placed after it.
// `decode` uses it to report whichever fault comes first in the text, a
// reader's or the syntax's, as a streaming reader would.
struct Document {
  Tree root;
  std::optional<Error> fault;
};
Document parse_partial(std::string_view text);

// How a value is named inside "invalid type: {found}, ...".
std::string describe(const Node& node);

// "invalid type: {describe(node)}, expected {what}". A scalar's fault is
// placed at its last byte; a container's at the byte before its opening
// bracket (a streaming reader refuses it on sight, before reading it).
Error invalid_type(const Node& node, std::string_view what);

// "invalid value: {describe(node)}, expected {what}" at the node's last byte.
Error invalid_value(const Node& node, std::string_view what);

// Any other refusal of a value read whole, placed at its last byte.
Error error_at(const Node& node, std::string message);

// Value readers; each refuses the wrong kind with the texts above.
Result<std::string> read_string(const Node& node);
Result<bool> read_bool(const Node& node);
Result<std::uint32_t> read_u32(const Node& node);
Result<std::uint64_t> read_u64(const Node& node);
Result<std::int64_t> read_i64(const Node& node);
Result<double> read_f64(const Node& node);

template <class T>
using Reader = std::function<Result<T>(const Node&)>;

template <class T>
Result<std::vector<T>> read_list(const Node& node, const Reader<T>& item) {
  if (node.kind != Kind::array) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<T> out;
  const Items items = node.items();
  out.reserve(items.size());
  for (const Node& element : items) {
    auto value = item(element);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

// A map of texts to values; a repeated key keeps its last value.
template <class T>
Result<std::map<std::string, T>> read_map(const Node& node, const Reader<T>& value_reader) {
  if (node.kind != Kind::object) return std::unexpected(invalid_type(node, "a map"));
  std::map<std::string, T> out;
  for (const Member& member : node.members()) {
    auto value = value_reader(member.value);
    if (!value) return std::unexpected(value.error());
    out.insert_or_assign(std::string(member.key), std::move(*value));
  }
  return out;
}

// Null gives none; anything else goes to `inner`.
template <class T>
Result<std::optional<T>> read_optional(const Node& node, const Reader<T>& inner) {
  if (node.kind == Kind::null) return std::optional<T>{};
  auto value = inner(node);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>{std::move(*value)};
}

// A text that must be one of `variants`: "unknown variant `x`, expected `A`"
// (1), "... expected `A` or `B`" (2), "... expected one of `A`, `B`, `C`" (3+).
// A value that is no string at all is refused with "expected value", placed
// before it, as a streaming reader of names does.
Result<std::string> read_variant(const Node& node, const std::vector<std::string>& variants);

// True when `reader_error` lies before `syntax` in the text.
bool comes_first(const Error& reader_error, const Error& syntax);

// Parses `text` as one document and reads it with `reader`. Of a syntax
// fault and a reader's refusal, the one earlier in the text is reported;
// "trailing characters" thus only when the value itself reads well.
template <class T>
Result<T> decode(std::string_view text, const Reader<T>& reader) {
  Document document = parse_partial(text);
  Result<T> value = reader(document.root);
  if (!document.fault) return value;
  if (!value && comes_first(value.error(), *document.fault)) return value;
  return std::unexpected(*document.fault);
}

// Writing: the launcher's files and answers are nlohmann::ordered_json values
// (keys in declared order). `pretty` gives the stored form: two-space indent,
// ": " between key and value, no final line feed, non-ASCII text as UTF-8.
// Invalid UTF-8 in a string (a file name from disk) is written as U+FFFD
// rather than failing the write.
using Value = nlohmann::ordered_json;
std::string pretty(const Value& value);
std::string compact(const Value& value);

// Appends to `out` the text `pretty` gives for an array of `count` elements
// standing `depth` levels deep in its document (its lines indented as
// `pretty` indents them there), without holding the array as one tree:
// `element(i)` makes each element in turn, which is written and freed before
// the next is made.
void append_pretty_array(std::string& out, std::size_t count,
                         const std::function<Value(std::size_t)>& element, unsigned depth);

// Frees `value` without asking for memory, leaving it null. nlohmann frees a
// container through a stack of its children that it allocates, which a value
// freed because memory ran out may not get (its destructor then ends the
// process); here each container is emptied from its last leaf up, and a leaf
// or an empty container goes without one.
void release(Value& value) noexcept;

// Releases the value it watches when its scope is left by an exception: the
// part of a value built when memory ran out. Declared right after the value.
class ReleasedOnThrow {
 public:
  explicit ReleasedOnThrow(Value& value) : value_(value) {}
  ReleasedOnThrow(const ReleasedOnThrow&) = delete;
  ReleasedOnThrow& operator=(const ReleasedOnThrow&) = delete;
  ~ReleasedOnThrow() {
    if (std::uncaught_exceptions() > exceptions_) release(value_);
  }

 private:
  Value& value_;
  int exceptions_ = std::uncaught_exceptions();
};

// What `write` makes of `value` (its text), `value` being released once that
// is made, or when it cannot be (memory ran out): a large value is never left
// to nlohmann's own teardown just where its text holds the most memory.
template <class Write>
auto written_then_released(Value& value, const Write& write)
    -> std::invoke_result_t<const Write&, const Value&> {
  const ReleasedOnThrow unwritten(value);
  auto text = write(std::as_const(value));
  release(value);
  return text;
}

// Helpers for optional fields: null when none.
inline Value or_null(const std::optional<std::string>& value) {
  return value ? Value(*value) : Value(nullptr);
}
inline Value or_null(const std::optional<bool>& value) { return value ? Value(*value) : Value(nullptr); }

}  // namespace velmora::json
