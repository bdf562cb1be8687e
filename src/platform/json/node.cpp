// Reading a node: numbers are read from their text when asked (a document
// keeps no second copy of them), entries are found by walking the flat array.
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/json/json.h"
#include "platform/json/number.h"

namespace velmora::json {

// Keeps a pointer to the caller's characters, not a copy, so they must outlive the node.
Node::Node(std::string_view text) : kind(Kind::string), size_(static_cast<std::uint32_t>(text.size())) {
  text_ = text.data();
}

std::string_view Node::string() const {
  if (kind != Kind::string) return {};
  return {text_, size_};
}

std::string_view Node::number_text() const {
  if (kind != Kind::unsigned_integer && kind != Kind::negative_integer && kind != Kind::floating) return {};
  return {text_, size_};
}

std::uint64_t Node::unsigned_integer() const {
  if (kind != Kind::unsigned_integer) return 0;
  std::uint64_t value = 0;
  // The result code can go unread for parsed nodes: classify gives this kind only to digits that
  // fit 64 bits.
  std::from_chars(text_, text_ + size_, value);
  return value;
}

std::int64_t Node::negative_integer() const {
  if (kind != Kind::negative_integer) return 0;
  std::int64_t value = 0;
  // from_chars takes the minus sign itself, so -9223372036854775808 reads directly, with no
  // positive value to overflow.
  std::from_chars(text_, text_ + size_, value);
  return value;
}

double Node::floating() const {
  if (kind != Kind::floating) return 0.0;
  constexpr double far = std::numeric_limits<double>::infinity();
  // read_floating gives none too far from zero: -1e400 would read as minus infinity here, though
  // the parser already refuses it.
  return read_floating(number_text()).value_or(number_text().starts_with('-') ? -far : far);
}

Items Node::items() const {
  if (kind != Kind::array) return {};
  return {first_entry(), size_};
}

Members Node::members() const {
  if (kind != Kind::object) return {};
  // size_ counts members, not nodes: {"a":1} has size 1 but two nodes, key and value.
  return {first_entry(), size_};
}

// A linear scan where the first of duplicate keys wins; a node that is not an object yields
// nullptr.
const Node* Node::find(std::string_view key) const {
  for (const Member& member : members())
    if (member.key == key) return &member.value;
  return nullptr;
}

// Builder gets these blocks from malloc and realloc, so free must release them.
void Tree::Free::operator()(void* block) const { std::free(block); }

Tree::Tree(Tree&& other) noexcept
    : Node(other),
      text_copy_(std::move(other.text_copy_)),
      text_size_(std::exchange(other.text_size_, 0)),
      nodes_(std::move(other.nodes_)),
      nodes_size_(std::exchange(other.nodes_size_, 0)) {
  // The arrays now belong to this tree, so the source becomes null rather than keep pointers into
  // them.
  other.Node::operator=(Node());
}

Tree& Tree::operator=(Tree&& other) noexcept {
  // A self-move would otherwise reset the tree's own root to null.
  if (this == &other) return *this;
  Node::operator=(other);
  other.Node::operator=(Node());
  text_copy_ = std::move(other.text_copy_);
  text_size_ = std::exchange(other.text_size_, 0);
  // Frees the old array, so pointers that find returned from the previous tree dangle afterwards.
  nodes_ = std::move(other.nodes_);
  nodes_size_ = std::exchange(other.nodes_size_, 0);
  return *this;
}

}  // namespace velmora::json
