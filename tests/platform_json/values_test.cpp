// How values are named in messages, the value readers, and the writer's form.
#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "printing.h"

namespace velmora::json {
namespace {

// A text that fails to parse is recorded as a failure and gives an empty Tree, so the calling test
// goes on without reading a value that is not there.
Tree parsed(std::string_view text) {
  auto node = parse(text);
  EXPECT_TRUE(node.has_value()) << text << ": " << node.error().text();
  return std::move(node).value_or(Tree{});
}

struct Naming {
  std::string document;
  std::string described;
};

void PrintTo(const Naming& naming, std::ostream* out) { print_case(naming.document, out); }

class Describe : public ::testing::TestWithParam<Naming> {};

TEST_P(Describe, NamesTheValueAsTheLauncherAlwaysDid) {
  EXPECT_EQ(describe(parsed(GetParam().document)), GetParam().described);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Describe,
    ::testing::Values(
        Naming{"null", "null"}, Naming{"true", "boolean `true`"}, Naming{"false", "boolean `false`"},
        Naming{"5", "integer `5`"}, Naming{"-1", "integer `-1`"},
        Naming{"-9223372036854775808", "integer `-9223372036854775808`"}, Naming{"[]", "sequence"},
        Naming{"{}", "map"}, Naming{"4096.0", "floating point `4096.0`"},
        Naming{"4096.5", "floating point `4096.5`"}, Naming{"1e3", "floating point `1000.0`"},
        Naming{"17.0", "floating point `17.0`"}, Naming{"-0", "floating point `-0.0`"},
        Naming{"0.0", "floating point `0.0`"}, Naming{"0.1", "floating point `0.1`"},
        Naming{"0.001234", "floating point `0.001234`"}, Naming{"0.00001", "floating point `0.00001`"},
        Naming{"0.000001", "floating point `1e-6`"}, Naming{"1e15", "floating point `1000000000000000.0`"},
        Naming{"1e16", "floating point `1e16`"}, Naming{"1.5e300", "floating point `1.5e300`"},
        Naming{"-2.5e-10", "floating point `-2.5e-10`"}, Naming{"123.456e1", "floating point `1234.56`"},
        Naming{"18446744073709551616", "floating point `1.8446744073709552e19`"},
        Naming{R"("17")", R"(string "17")"}, Naming{R"("")", R"(string "")"},
        Naming{R"("a\"b\\c")", R"(string "a\"b\\c")"},
        Naming{R"("\n\r\t\u0000\u0001\u007f'")", R"(string "\n\r\t\0\u{1}\u{7f}'")"},
        Naming{R"("é ü 😀")", R"(string "é ü 😀")"},
        Naming{R"("e\u0301\u200b")", R"(string "e\u{301}\u{200b}")"}));

// `read` hides the reader's result type, so that readers of u32, bool or string fit one table.
// `name` ends the generated test's name, so it must be unique and made of letters, digits and
// underscores.
struct Reading {
  std::string name;
  std::string document;
  std::function<std::optional<Error>(const Node&)> read;
  std::string text;  // "" = accepted
};

void PrintTo(const Reading& reading, std::ostream* out) { print_case(reading.name, out); }

// T is deduced from the function pointer, so a case names just its reader. The value read is
// dropped and only the error, if any, is kept; ReturnTheValues checks the values.
template <class T>
std::function<std::optional<Error>(const Node&)> refusal_of(Result<T> (*reader)(const Node&)) {
  return [reader](const Node& node) -> std::optional<Error> {
    auto value = reader(node);
    if (value) return std::nullopt;
    return value.error();
  };
}

class Readers : public ::testing::TestWithParam<Reading> {};

TEST_P(Readers, AcceptOrRefuseWithTheText) {
  // The parsed tree is a temporary that ends with this statement, so the error has to own whatever
  // it quotes from the document.
  std::optional<Error> error = GetParam().read(parsed(GetParam().document));
  if (GetParam().text.empty()) {
    EXPECT_FALSE(error.has_value()) << error->text();
  } else {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->text(), GetParam().text);
  }
}

// An integer out of range is an `invalid value`, another kind of value an `invalid type`: as u64,
// -1 fails by range and 1.0 by kind. read_f64 does take integers. A scalar is placed at its last
// byte, so 9223372036854775808, one past the i64 maximum, gives column 19. A sequence is placed at
// the byte before its bracket: column 1 when the bracket is byte 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Readers,
    ::testing::Values(Reading{"u32_max", "4294967295", refusal_of(read_u32), ""},
                      Reading{"u64_negative", "-1", refusal_of(read_u64),
                              "invalid value: integer `-1`, expected u64 at line 1 column 2"},
                      Reading{"u64_float", "1.0", refusal_of(read_u64),
                              "invalid type: floating point `1.0`, expected u64 at line 1 column 3"},
                      Reading{"u64_max", "18446744073709551615", refusal_of(read_u64), ""},
                      Reading{
                          "i64_too_large", "9223372036854775808", refusal_of(read_i64),
                          "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
                      Reading{"i64_min", "-9223372036854775808", refusal_of(read_i64), ""},
                      Reading{"i64_text", "\"1\"", refusal_of(read_i64),
                              "invalid type: string \"1\", expected i64 at line 1 column 3"},
                      Reading{"f64_integer", "5", refusal_of(read_f64), ""},
                      Reading{"f64_negative", "-5", refusal_of(read_f64), ""},
                      Reading{"f64_text", "\"5\"", refusal_of(read_f64),
                              "invalid type: string \"5\", expected f64 at line 1 column 3"},
                      Reading{"bool_integer", "1", refusal_of(read_bool),
                              "invalid type: integer `1`, expected a boolean at line 1 column 1"},
                      Reading{"string_sequence", " [\"a\"]", refusal_of(read_string),
                              "invalid type: sequence, expected a string at line 1 column 1"}),
    [](const auto& info) { return info.param.name; });

TEST(Readers, ReturnTheValues) {
  // The largest u64 would come back changed if it passed through a signed integer or a double. The
  // i64 lines cover a negative and a non-negative number, which a node gives out through separate
  // accessors.
  EXPECT_EQ(read_u64(parsed("18446744073709551615")).value(), 18446744073709551615ull);
  EXPECT_EQ(read_i64(parsed("-42")).value(), -42);
  EXPECT_EQ(read_i64(parsed("42")).value(), 42);
  EXPECT_EQ(read_f64(parsed("-5")).value(), -5.0);
  EXPECT_EQ(read_f64(parsed("2.5")).value(), 2.5);
  EXPECT_EQ(read_bool(parsed("false")).value(), false);
  EXPECT_EQ(read_string(parsed(R"("x")")).value(), "x");
}

struct Variant {
  std::vector<std::string> variants;
  std::string document;
  std::string text;
};

void PrintTo(const Variant& variant, std::ostream* out) { print_case(variant.document, out); }

class Variants : public ::testing::TestWithParam<Variant> {};

TEST_P(Variants, NameTheExpectedChoices) {
  auto value = read_variant(parsed(GetParam().document), GetParam().variants);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().text(), GetParam().text);
}

// The wording depends on how many names are listed: one alone, two joined by `or`, three after
// `one of`, or none. Case counts, so `offline` is not `Offline`. An unknown name is placed at its
// closing quote, column 9 for the 9 bytes of "offline"; a null is placed at the byte before it and
// its message lists no choices.
INSTANTIATE_TEST_SUITE_P(
    Choices, Variants,
    ::testing::Values(Variant{{"A"}, R"("b")", "unknown variant `b`, expected `A` at line 1 column 3"},
                      Variant{
                          {"Offline", "Microsoft"},
                          R"("offline")",
                          "unknown variant `offline`, expected `Offline` or `Microsoft` at line 1 column 9"},
                      Variant{{"Modrinth", "CurseForge", "Custom"},
                              R"("curseforge")",
                              "unknown variant `curseforge`, expected one of `Modrinth`, `CurseForge`, "
                              "`Custom` at line 1 column 12"},
                      Variant{{}, R"("x")", "unknown variant `x`, there are no variants at line 1 column 3"},
                      Variant{{"A"}, "  null", "expected value at line 1 column 2"}));

TEST(Variants, AcceptsAListedName) {
  EXPECT_EQ(read_variant(parsed(R"("CurseForge")"), {"Modrinth", "CurseForge"}).value(), "CurseForge");
}

TEST(Maps, KeepTheLastValueOfARepeatedKey) {
  // The second `a` replaces the first, so three members give two entries and no error; parse has
  // to let the repeated key through for that.
  auto map = read_map<std::uint32_t>(parsed(R"({"a": 1, "b": 2, "a": 3})"), read_u32);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, (std::map<std::string, std::uint32_t>{{"a", 3}, {"b", 2}}));
}

TEST(Maps, RefuseABadValueOrANonObject) {
  // The fault is placed on the member's value: the closing quote of "x" is byte 9. The array below
  // is refused at the byte before its bracket, hence column 0.
  EXPECT_EQ(read_map<std::uint32_t>(parsed(R"({"a": "x"})"), read_u32).error().text(),
            "invalid type: string \"x\", expected u32 at line 1 column 9");
  EXPECT_EQ(read_map<std::uint32_t>(parsed("[]"), read_u32).error().text(),
            "invalid type: sequence, expected a map at line 1 column 0");
}

// Null alone gives an empty optional. -7 reaches read_u32 and its refusal comes out unchanged, so
// a bad value is not mistaken for an absent one.
TEST(Optionals, NullIsNoneAndAnythingElseIsRead) {
  EXPECT_EQ(read_optional<std::uint32_t>(parsed("null"), read_u32).value(), std::nullopt);
  EXPECT_EQ(read_optional<std::uint32_t>(parsed("7"), read_u32).value(), 7u);
  EXPECT_EQ(read_optional<std::uint32_t>(parsed("-7"), read_u32).error().text(),
            "invalid value: integer `-7`, expected u32 at line 1 column 2");
}

TEST(Lists, StopAtTheFirstBadItem) {
  // `true` is wrong too, but the error is that of the 2, which is byte 7.
  EXPECT_EQ(read_list<std::string>(parsed(R"(["a", 2, true])"), read_string).error().text(),
            "invalid type: integer `2`, expected a string at line 1 column 7");
  EXPECT_EQ(read_list<std::string>(parsed(R"(["a", "b"])"), read_string).value(),
            (std::vector<std::string>{"a", "b"}));
}

TEST(Faults, OtherRefusalsArePlacedAtTheValuesLastByte) {
  Tree node = parsed("[1, 300]");
  // 300 takes bytes 5 to 7. For the whole array error_at gives 8, its closing bracket, whereas a
  // type refusal of a sequence points before the opening one.
  EXPECT_EQ(invalid_value(node.items()[1], "u8").text(),
            "invalid value: integer `300`, expected u8 at line 1 column 7");
  EXPECT_EQ(error_at(node, "bad list").text(), "bad list at line 1 column 8");
}

TEST(Writer, PrettyFormIsTwoSpacesWithoutFinalLineFeed) {
  // Members are written in the order they were added, not sorted: `nested` keeps z before a. Empty
  // containers stay on one line even in the pretty form.
  Value value = Value::object();
  value["name"] = "Café";
  value["ram_mb"] = 4096;
  value["token"] = nullptr;
  value["list"] = Value::array({1, "a"});
  value["empty_list"] = Value::array();
  value["empty_map"] = Value::object();
  value["nested"] = Value{{"z", true}, {"a", 1.5}};
  EXPECT_EQ(pretty(value),
            "{\n"
            "  \"name\": \"Café\",\n"
            "  \"ram_mb\": 4096,\n"
            "  \"token\": null,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"a\"\n"
            "  ],\n"
            "  \"empty_list\": [],\n"
            "  \"empty_map\": {},\n"
            "  \"nested\": {\n"
            "    \"z\": true,\n"
            "    \"a\": 1.5\n"
            "  }\n"
            "}");
  EXPECT_EQ(compact(value),
            R"({"name":"Café","ram_mb":4096,"token":null,"list":[1,"a"],"empty_list":[],"empty_map":{},)"
            R"("nested":{"z":true,"a":1.5}})");
}

TEST(Writer, ReplacesInvalidUtf8InsteadOfFailing) {
  Value value = Value::object();
  // nlohmann's dump throws on invalid UTF-8 by default. Here the byte FF becomes U+FFFD, three
  // bytes long, and the text around it is kept.
  value["file"] = std::string("mod\xFF.jar");
  EXPECT_EQ(compact(value), "{\"file\":\"mod\xEF\xBF\xBD.jar\"}");
  EXPECT_EQ(pretty(Value("a\"\\\n")), R"("a\"\\\n")");
}

TEST(Writer, WrittenFormReadsBackToTheSameValues) {
  Value value = Value::object();
  // The byte 01 may not stand raw in a JSON string, so it has to be escaped on the way out and
  // decoded on the way back.
  value["text"] = "line\n\"quoted\" \\ é \x01";
  value["big"] = 18446744073709551615ull;
  value["negative"] = -12;
  auto node = parse(pretty(value));
  ASSERT_TRUE(node.has_value()) << node.error().text();
  EXPECT_EQ(node->find("text")->string(), value["text"].get<std::string>());
  EXPECT_EQ(node->find("big")->unsigned_integer(), 18446744073709551615ull);
  EXPECT_EQ(node->find("negative")->negative_integer(), -12);
}

// An array written one element at a time reads as `pretty` writes it whole,
// at any depth of its document: nested containers, empty ones, and texts
// whose escapes hold line feeds or that are invalid UTF-8.
TEST(Writer, AnArrayWrittenElementByElementIsItsPrettyForm) {
  const std::vector<Value> arrays = {
      Value::array(),
      Value::array({1, "a", nullptr, true, 2.5}),
      Value::parse(R"([{"a": [], "b": {}, "c": [[1, [2]], {"d": {"e": null}}]}, [], {}, "x\ny"])"),
      Value::array({Value{{"text", "line\n\"quoted\" \\ é \x01 \xE2\x80\xA8"}}, std::string("mod\xFF.jar")}),
  };
  for (const Value& array : arrays) {
    for (unsigned depth = 0; depth < 3; ++depth) {
      // The array inside `depth` objects of one key each.
      Value whole = array;
      for (unsigned level = 0; level < depth; ++level) whole = Value{{"k", std::move(whole)}};
      const std::string expected = pretty(whole);
      std::string text;
      // The enclosing objects are opened by hand, since append_pretty_array writes just the array
      // and takes the depth for its indentation. At depth 2 the keys are indented by 2 and 4
      // spaces, and the array starts on the line of the second key.
      for (unsigned level = 0; level < depth; ++level)
        text += "{\n" + std::string((level + 1) * 2, ' ') + "\"k\": ";
      append_pretty_array(
          text, array.size(), [&](std::size_t i) { return array[i]; }, depth);
      // Closes from the innermost object outwards: at depth 2 a brace indented by 2, then one by
      // 0. The decrement follows the comparison, so the unsigned counter is never below zero
      // inside the body.
      for (unsigned level = depth; level-- > 0;) text += "\n" + std::string(level * 2, ' ') + "}";
      EXPECT_EQ(text, expected) << "depth " << depth;
    }
  }
}

}  // namespace
}  // namespace velmora::json
