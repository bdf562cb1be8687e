// Field tables: a record's keys declared once, for reading and for writing.
//
// A table lists the record's keys in the order they are written. Reading
// walks an object with the strict rules of json.h (a listed key seen twice is
// a duplicate at the repeated key, a required key never seen is missing at
// the closing brace, a wrong kind is an invalid type at the value, other keys
// are skipped); writing gives an ordered object with every listed key, in the
// table's order, null for an absent optional. A writing that runs out of
// memory half way frees what it wrote without allocating (json.h: release)
// and lets std::bad_alloc go on.
//
// The reader and writer of a field come from its member's type:
//   std::string, bool, std::uint32_t, std::uint64_t, std::int64_t, double,
//   std::vector<X>, std::map<std::string, X> (a repeated key keeps the last
//   value), std::optional<X>, and any record X with a table of its own.
//
//   field("key", &T::member)             required; a std::optional member is
//                                        none when absent or null instead
//   field(...).otherwise()               absent gives the value-initialised member
//   field(...).otherwise(value)          absent gives `value`
//   field(...).otherwise(function)       absent gives `function()`, at each reading
//   field(...).otherwise_initialised()   absent leaves the member as the record's
//                                        own initialiser set it (a default kept)
//   field("key", &T::member, codec)      the member read and written by `codec`
//                                        (an enum named by text, a tagged form)
//
// A record publishes its table with a function found by argument lookup,
// declared in the record's namespace beside it and defined once:
//
//   // item.h
//   struct Item {
//     std::string id;
//     std::optional<std::string> icon;
//     std::vector<Part> parts;  // Part has a table too
//   };
//   const json::Table<Item>& json_table(json::For<Item>);
//
//   // item.cpp
//   const json::Table<Item>& json_table(json::For<Item>) {
//     static const json::Table<Item> table("Item", {
//         json::field("id", &Item::id).otherwise(new_id),
//         json::field("icon", &Item::icon),
//         json::field("parts", &Item::parts).otherwise(),
//     });
//     return table;
//   }
//
//   json::Result<Item> item = json::decode<Item>(text);   // a whole document
//   json::Result<Item> inner = json::read_as<Item>(node); // one node
//   json::Value value = json::write_as(*item);            // {"id":..,"icon":null,"parts":[..]}
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace velmora::json {

template <class T>
class Table;

// The tag a record's `json_table` is looked up by.
template <class T>
struct For {};

// Whether T publishes a table (a `json_table(For<T>)` is visible).
template <class T>
concept Tabled = requires {
  { json_table(For<T>{}) } -> std::same_as<const Table<T>&>;
};

// The table T publishes.
template <class T>
const Table<T>& table_of() {
  return json_table(For<T>{});
}

// How a member is read and written when its type alone does not say.
template <class V>
struct Codec {
  Reader<V> read;
  std::function<Value(const V&)> write;
};

namespace detail {

template <class V>
struct Shape {
  static constexpr bool list = false, map = false, optional = false;
};
template <class X>
struct Shape<std::vector<X>> {
  static constexpr bool list = true, map = false, optional = false;
  using Inner = X;
};
template <class X>
struct Shape<std::map<std::string, X>> {
  static constexpr bool list = false, map = true, optional = false;
  using Inner = X;
};
template <class X>
struct Shape<std::optional<X>> {
  static constexpr bool list = false, map = false, optional = true;
  using Inner = X;
};

template <class V>
inline constexpr bool unsupported = false;

// The walk of a table's reader: the object's members in document order,
// a listed key seen twice is a duplicate, a listed key is read by its field,
// other keys are skipped; then a required key never seen is missing, and an
// unseen field with `when_absent` settles through it.
template <class T, class F>
Result<T> read_fields(const Node& node, const std::string& name, const std::vector<F>& fields, T record) {
  if (node.kind != Kind::object) return std::unexpected(invalid_type(node, "struct " + name));
  std::vector<bool> seen(fields.size(), false);
  for (const Member& member : node.members()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != member.key) continue;
      if (seen[i])
        return std::unexpected(Error{"duplicate field `" + std::string(member.key) + "`", member.key_end});
      seen[i] = true;
      if (auto status = fields[i].read(member.value, record); !status) return std::unexpected(status.error());
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen[i]) continue;
    if (fields[i].required())
      return std::unexpected(Error{"missing field `" + fields[i].key + "`", node.end});
    if (fields[i].when_absent) fields[i].when_absent(record);
  }
  return record;
}

}  // namespace detail

// Reads a value of any type listed above.
template <class V>
Result<V> read_as(const Node& node) {
  using S = detail::Shape<V>;
  if constexpr (std::is_same_v<V, std::string>)
    return read_string(node);
  else if constexpr (std::is_same_v<V, bool>)
    return read_bool(node);
  else if constexpr (std::is_same_v<V, std::uint32_t>)
    return read_u32(node);
  else if constexpr (std::is_same_v<V, std::uint64_t>)
    return read_u64(node);
  else if constexpr (std::is_same_v<V, std::int64_t>)
    return read_i64(node);
  else if constexpr (std::is_same_v<V, double>)
    return read_f64(node);
  else if constexpr (S::list)
    return read_list<typename S::Inner>(node, read_as<typename S::Inner>);
  else if constexpr (S::map)
    return read_map<typename S::Inner>(node, read_as<typename S::Inner>);
  else if constexpr (S::optional)
    return read_optional<typename S::Inner>(node, read_as<typename S::Inner>);
  else if constexpr (Tabled<V>)
    return table_of<V>().read(node);
  else
    static_assert(detail::unsupported<V>, "no reader for this type: give the field a codec");
}

// Writes a value of any type listed above.
template <class V>
Value write_as(const V& value) {
  using S = detail::Shape<V>;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, bool> || std::is_arithmetic_v<V>) {
    return Value(value);
  } else if constexpr (S::list) {
    Value out = Value::array();
    const ReleasedOnThrow half_built(out);
    // Room made first: an element written whole is never left outside `out`.
    out.get_ref<Value::array_t&>().reserve(value.size());
    for (const auto& item : value) out.push_back(write_as(item));
    return out;
  } else if constexpr (S::map) {
    Value out = Value::object();
    const ReleasedOnThrow half_built(out);
    // The same; a growing object would also copy its members, values whole.
    out.get_ref<Value::object_t&>().reserve(value.size());
    for (const auto& [key, item] : value) {
      Value& slot = out[key];  // the key first: a value written whole is never left outside `out`
      slot = write_as(item);
    }
    return out;
  } else if constexpr (S::optional) {
    return value ? write_as(*value) : Value(nullptr);
  } else if constexpr (Tabled<V>) {
    return table_of<V>().write(value);
  } else {
    static_assert(detail::unsupported<V>, "no writer for this type: give the field a codec");
  }
}

// One key of a table, its member's type erased.
template <class T>
struct Field {
  std::string key;
  std::function<Status(const Node&, T&)> read;
  std::function<Value(const T&)> write;
  std::function<void(T&)> when_absent;  // empty: the key is required
  bool required() const { return !when_absent; }
};

// A field while it is declared: `field(...)` gives one, `otherwise` refines it.
template <class T, class V>
class FieldOf {
 public:
  FieldOf(std::string key, V T::*member, Codec<V> codec)
      : key_(std::move(key)), member_(member), codec_(std::move(codec)) {
    if constexpr (detail::Shape<V>::optional) otherwise();
  }

  FieldOf& otherwise() {
    fallback_ = [] { return V{}; };
    return *this;
  }
  FieldOf& otherwise_initialised() {
    fallback_ = nullptr;
    keep_initialised_ = true;
    return *this;
  }
  template <class D>
  FieldOf& otherwise(D fallback) {
    if constexpr (std::is_invocable_r_v<V, D>)
      fallback_ = std::move(fallback);
    else
      fallback_ = [value = V(std::move(fallback))] { return value; };
    return *this;
  }

  operator Field<T>() const {
    Field<T> out{key_, nullptr, nullptr, nullptr};
    out.read = [member = member_, read = codec_.read](const Node& node, T& record) -> Status {
      auto value = read(node);
      if (!value) return std::unexpected(value.error());
      record.*member = std::move(*value);
      return {};
    };
    out.write = [member = member_, write = codec_.write](const T& record) { return write(record.*member); };
    if (fallback_)
      out.when_absent = [member = member_, fallback = fallback_](T& record) { record.*member = fallback(); };
    else if (keep_initialised_)
      out.when_absent = [](T&) {};
    return out;
  }

 private:
  std::string key_;
  V T::*member_;
  Codec<V> codec_;
  std::function<V()> fallback_;
  bool keep_initialised_ = false;
};

// A key read and written by its member's type.
template <class T, class V>
FieldOf<T, V> field(std::string key, V T::*member) {
  return FieldOf<T, V>(std::move(key), member, Codec<V>{read_as<V>, write_as<V>});
}

// A key read and written by `codec`.
template <class T, class V>
FieldOf<T, V> field(std::string key, V T::*member, Codec<V> codec) {
  return FieldOf<T, V>(std::move(key), member, std::move(codec));
}

// A record's keys in written order, and the name type errors give it.
template <class T>
class Table {
 public:
  Table(std::string struct_name, std::initializer_list<Field<T>> fields)
      : name_(std::move(struct_name)), fields_(fields) {}

  // The object's record; anything but an object is "expected struct Name".
  Result<T> read(const Node& node) const { return detail::read_fields(node, name_, fields_, T{}); }

  // Every key in the table's order.
  Value write(const T& record) const {
    Value out = Value::object();
    const ReleasedOnThrow half_built(out);
    // Room made first: a growing object would copy its members, values whole.
    out.get_ref<Value::object_t&>().reserve(fields_.size());
    for (const Field<T>& f : fields_) {
      // The key first: a value written whole is never left outside `out`.
      Value& slot = out[f.key];
      slot = f.write(record);
    }
    return out;
  }

 private:
  std::string name_;
  std::vector<Field<T>> fields_;
};

// Parses `text` as one document and reads it with T's table (see `decode`
// in json.h for which fault is reported).
template <Tabled T>
Result<T> decode(std::string_view text) {
  return decode<T>(text, Reader<T>(read_as<T>));
}

}  // namespace velmora::json
