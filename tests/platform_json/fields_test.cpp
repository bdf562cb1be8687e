// Field tables: one declaration reads (strict texts and places, nested
// records, absent keys) and writes (declared order, every key, null for none).
#include "platform/json/fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printing.h"

namespace velmora::json {
namespace {

// Nested record that Pack holds as a list element, an optional and a map value, so one table is
// read and written through three kinds of holder.
struct Part {
  std::string name;
  std::uint64_t size = 0;
  friend bool operator==(const Part&, const Part&) = default;
};

enum class Side { Client, Server };

struct Pack {
  std::string id;
  std::string title;
  std::optional<std::string> icon;
  std::string source;
  Side side = Side::Client;
  std::vector<Part> parts;
  std::optional<Part> main;
  std::map<std::string, Part> by_name;
  std::optional<bool> shared;
  std::int64_t offset = 0;
  double weight = 0;
  friend bool operator==(const Pack&, const Pack&) = default;
};

// Overloads of this name are told apart by the For tag type. The static table is built at the
// first call and shared afterwards. Neither field has a fallback, so a Part without a size is
// refused.
const Table<Part>& json_table(For<Part>) {
  static const Table<Part> table("Part", {field("name", &Part::name), field("size", &Part::size)});
  return table;
}

// The counter is shared by the tests of one process and never reset, so what number a test gets
// depends on which tests ran before it. The tests therefore check the "id-" prefix or that two ids
// differ, not an exact id.
int ids_given = 0;
std::string next_id() { return "id-" + std::to_string(++ids_given); }

// read_variant refuses names outside the list and words the refusal in list order, and its error
// is passed on with its place. After that check the name can be just one of the two, so whatever
// is not Server is Client. A new variant needs a change here, in the list and in write_side.
Result<Side> read_side(const Node& node) {
  auto name = read_variant(node, {"Client", "Server"});
  if (!name) return std::unexpected(name.error());
  return *name == "Server" ? Side::Server : Side::Client;
}

// Inverse of read_side. The spellings must stay equal to those in its list, or written documents
// would no longer read back.
Value write_side(const Side& side) { return side == Side::Server ? "Server" : "Client"; }

// The order of fields here is the order of written keys. Absent keys settle in four ways: a
// fallback function is called, a fallback value is used, a bare otherwise() gives an empty or zero
// value, and an optional without fallback becomes none. The fields title and side have none of
// these, so they are required. Side needs its own codec because it is an enum with spelled names.
const Table<Pack>& json_table(For<Pack>) {
  static const Table<Pack> table("Pack", {
                                             field("id", &Pack::id).otherwise(next_id),
                                             field("title", &Pack::title),
                                             field("icon", &Pack::icon),
                                             field("source", &Pack::source).otherwise("unknown"),
                                             field("side", &Pack::side, Codec<Side>{read_side, write_side}),
                                             field("parts", &Pack::parts).otherwise(),
                                             field("main", &Pack::main),
                                             field("by_name", &Pack::by_name).otherwise(),
                                             field("shared", &Pack::shared),
                                             field("offset", &Pack::offset).otherwise(),
                                             field("weight", &Pack::weight).otherwise(),
                                         });
  return table;
}

struct Refusal {
  std::string document;
  std::string text;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { print_case(refusal.document, out); }

class TableRefusal : public ::testing::TestWithParam<Refusal> {};

// The whole text is compared, place included, so a change of wording or of column fails here as
// much as a wrongly accepted document does.
TEST_P(TableRefusal, GivesTheTextAndPlace) {
  auto pack = decode<Pack>(GetParam().document);
  ASSERT_FALSE(pack.has_value()) << GetParam().document;
  EXPECT_EQ(pack.error().text(), GetParam().text);
}

// Places follow the kind of fault. A missing field is known at the closing brace, so {"side":
// "Client"} reports column 18, and a Part lacking its size reports its own brace, column 56. A
// duplicate is reported at the end of the second key, column 22 for the second title. A wrong
// scalar is reported at its last byte, but a wrong array or object one column before its opening
// bracket, which is why a bare [] gives column 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, TableRefusal,
    ::testing::Values(
        Refusal{R"({"side": "Client"})", "missing field `title` at line 1 column 18"},
        Refusal{R"({"title": "t"})", "missing field `side` at line 1 column 14"},
        Refusal{R"({"title": "t", "title": "u", "side": "Client"})",
                "duplicate field `title` at line 1 column 22"},
        Refusal{R"({"icon": null, "icon": "x", "title": "t", "side": "Client"})",
                "duplicate field `icon` at line 1 column 21"},
        Refusal{R"({"title": "t", "side": "Client", "source": null})",
                "invalid type: null, expected a string at line 1 column 47"},
        Refusal{R"({"title": "t", "side": "client"})",
                "unknown variant `client`, expected `Client` or `Server` at line 1 column 31"},
        Refusal{R"({"title": "t", "side": "Client", "parts": [{"name": "a"}]})",
                "missing field `size` at line 1 column 56"},
        Refusal{R"({"title": "t", "side": "Client", "parts": [{"name": "a", "size": 1, "name": "b"}]})",
                "duplicate field `name` at line 1 column 74"},
        Refusal{R"({"title": "t", "side": "Client", "parts": [{"name": "a", "size": -1}]})",
                "invalid value: integer `-1`, expected u64 at line 1 column 67"},
        Refusal{R"({"title": "t", "side": "Client", "parts": ["a"]})",
                "invalid type: string \"a\", expected struct Part at line 1 column 46"},
        Refusal{R"({"title": "t", "side": "Client", "main": []})",
                "invalid type: sequence, expected struct Part at line 1 column 41"},
        Refusal{R"({"title": "t", "side": "Client", "by_name": {"a": 5}})",
                "invalid type: integer `5`, expected struct Part at line 1 column 51"},
        Refusal{R"({"title": "t", "side": "Client", "shared": "yes"})",
                "invalid type: string \"yes\", expected a boolean at line 1 column 48"},
        Refusal{R"({"title": "t", "side": "Client", "offset": 1.5})",
                "invalid type: floating point `1.5`, expected i64 at line 1 column 46"},
        Refusal{"[]", "invalid type: sequence, expected struct Pack at line 1 column 0"},
        Refusal{R"({"title": "t", "side": "Client"} x)", "trailing characters at line 1 column 34"}));

// The unknown key holds an inner "id" with a number. It must be skipped whole: if it reached the
// outer id, the reading would fail because that field takes a string.
TEST(Table, AbsentKeysSettleAsDeclared) {
  auto pack = decode<Pack>(R"({"title": "t", "side": "Server", "extra": {"id": 5}})");
  ASSERT_TRUE(pack.has_value()) << pack.error().text();
  EXPECT_TRUE(pack->id.starts_with("id-"));
  EXPECT_EQ(pack->source, "unknown");
  EXPECT_EQ(pack->side, Side::Server);
  EXPECT_FALSE(pack->icon.has_value());
  EXPECT_FALSE(pack->main.has_value());
  EXPECT_FALSE(pack->shared.has_value());
  EXPECT_TRUE(pack->parts.empty());
  EXPECT_TRUE(pack->by_name.empty());
}

// A fallback covers an absent key, not a null one. The list field has otherwise(), yet null is
// still refused as a wrong type.
TEST(Table, NullGivesNoneForOptionalsOnly) {
  auto pack = decode<Pack>(R"({"title": "t", "side": "Client", "icon": null, "main": null, "shared": null})");
  ASSERT_TRUE(pack.has_value()) << pack.error().text();
  // For the optional boolean this tests whether a value is held, not whether that value is true.
  EXPECT_FALSE(pack->icon || pack->main || pack->shared);
  auto list = decode<Pack>(R"({"title": "t", "side": "Client", "parts": null})");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().text(), "invalid type: null, expected a sequence at line 1 column 46");
}

// If the fallback were evaluated once, when the static table is built, both records without an id
// would share one. The third document shows that a given id takes precedence.
TEST(Table, AFallbackFunctionRunsAtEachReading) {
  auto first = decode<Pack>(R"({"title": "t", "side": "Client"})");
  auto second = decode<Pack>(R"({"title": "t", "side": "Client"})");
  auto given = decode<Pack>(R"({"id": "mine", "title": "t", "side": "Client"})");
  ASSERT_TRUE(first && second && given);
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(given->id, "mine");
}

// Keys of a map are data, so a repeat replaces the earlier entry, here size 1 by size 2. Keys of a
// record are fields, and there a repeat is refused.
TEST(Table, ARepeatedMapKeyKeepsItsLastValue) {
  auto pack = decode<Pack>(
      R"({"title": "t", "side": "Client", "by_name": {"a": {"name": "x", "size": 1}, "a": {"name": "y", "size": 2}}})");
  ASSERT_TRUE(pack.has_value()) << pack.error().text();
  ASSERT_EQ(pack->by_name.size(), 1u);
  EXPECT_EQ(pack->by_name.at("a"), (Part{"y", 2}));
}

// The members left unset show what is written for them: null for the three optionals, {} for the
// map and 0 for the offset. The whole-number double keeps its fraction, 4096.0, so its text still
// reads as a floating number.
TEST(Table, WritesEveryKeyInDeclaredOrderWithNullForNone) {
  Pack pack;
  pack.id = "p";
  pack.title = "T";
  pack.source = "s";
  pack.side = Side::Server;
  pack.parts = {{"a", 1}};
  pack.weight = 4096.0;
  EXPECT_EQ(
      compact(write_as(pack)),
      R"({"id":"p","title":"T","icon":null,"source":"s","side":"Server","parts":[{"name":"a","size":1}],)"
      R"("main":null,"by_name":{},"shared":null,"offset":0,"weight":4096.0})");
}

// Values are chosen to expose loss. 18446744073709551615 is the largest 64-bit unsigned number and
// would be rounded if it passed through a double, a shared value of false must not come back as
// none, and 0.25 is exact in binary, so plain equality holds.
TEST(Table, WhatItWritesReadsBackTheSame) {
  Pack pack{"p",          "Titre é",
            "icon.png",   "modrinth",
            Side::Server, {{"a", 1}, {"b", 18446744073709551615u}},
            Part{"m", 0}, {{"k", Part{"v", 3}}},
            false,        -42,
            0.25};
  // The indented form is read here, so the line breaks and spaces it adds must not alter the
  // record.
  auto back = decode<Pack>(pretty(write_as(pack)));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, pack);
}

}  // namespace
}  // namespace velmora::json
