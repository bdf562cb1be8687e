// The document reader: syntax faults with their places, number kinds, strings,
// places of values, and agreement with nlohmann's reader on real documents.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/json/json.h"
#include "printing.h"
#include "support/temp_dir.h"

namespace velmora::json {
namespace {

// A malformed document with the full text of its refusal, place included.
struct Refusal {
  std::string document;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it the parameter would be printed in a generic form that does not show the document
// clearly.
void PrintTo(const Refusal& refusal, std::ostream* out) { print_case(refusal.document, out); }

class SyntaxFault : public ::testing::TestWithParam<Refusal> {};

// The fault is compared as one text, so message, line and column are pinned together.
TEST_P(SyntaxFault, IsReportedWithItsPlace) {
  auto node = parse(GetParam().document);
  ASSERT_FALSE(node.has_value());
  EXPECT_EQ(node.error().text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, SyntaxFault,
    ::testing::Values(
        Refusal{"", "EOF while parsing a value at line 1 column 0"},
        Refusal{"  \n ", "EOF while parsing a value at line 2 column 1"},
        Refusal{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Refusal{"{} x", "trailing characters at line 1 column 4"},
        Refusal{"{}\n\n  x", "trailing characters at line 3 column 3"},
        Refusal{"1\f", "trailing characters at line 1 column 2"},
        Refusal{"{}\xC2\xA0", "trailing characters at line 1 column 3"},
        Refusal{"\f1", "expected value at line 1 column 1"},
        Refusal{"x", "expected value at line 1 column 1"},
        Refusal{"[1, x]", "expected value at line 1 column 5"},
        Refusal{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        Refusal{"{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
        Refusal{"[1,]", "trailing comma at line 1 column 4"},
        Refusal{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Refusal{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        Refusal{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        Refusal{"{1:2}", "key must be a string at line 1 column 2"},
        Refusal{"{", "EOF while parsing an object at line 1 column 1"},
        Refusal{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        Refusal{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        Refusal{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        Refusal{"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        Refusal{"[", "EOF while parsing a list at line 1 column 1"},
        Refusal{"[1,", "EOF while parsing a value at line 1 column 3"},
        Refusal{"\"abc", "EOF while parsing a string at line 1 column 4"},
        Refusal{"\"a\x01\"",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Refusal{"\"a\nb\"",
                "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Refusal{"\"\\x\"", "invalid escape at line 1 column 3"},
        Refusal{"\"\\", "EOF while parsing a string at line 1 column 2"},
        Refusal{"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        Refusal{"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        Refusal{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        Refusal{"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        Refusal{"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        Refusal{"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        Refusal{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        Refusal{"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
        Refusal{"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
        Refusal{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        Refusal{"nul", "EOF while parsing a value at line 1 column 3"},
        Refusal{"nulx", "expected ident at line 1 column 4"},
        Refusal{"[tru]", "expected ident at line 1 column 5"},
        Refusal{"-", "EOF while parsing a value at line 1 column 1"},
        Refusal{"-a", "invalid number at line 1 column 2"},
        Refusal{"01", "invalid number at line 1 column 2"},
        Refusal{"1.", "EOF while parsing a value at line 1 column 2"},
        Refusal{"1.x", "invalid number at line 1 column 3"},
        Refusal{"1e", "EOF while parsing a value at line 1 column 2"},
        Refusal{"1e+x", "invalid number at line 1 column 4"},
        Refusal{"[1e400]", "number out of range at line 1 column 6"},
        Refusal{"-1e400", "number out of range at line 1 column 6"},
        Refusal{std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        Refusal{"{\"a\":" + std::string(127, '['), "recursion limit exceeded at line 1 column 132"}));

// The accepting side of two limits in the table above: 127 levels pass where 128 are refused, and
// space, tab, CR and LF may surround a value where a form feed or a no-break space may not.
TEST(Parse, AcceptsWhiteSpaceAroundTheValueAndNestingTo127) {
  for (const std::string& document :
       {std::string(" \t\r\n[1] \t\r\n"), std::string(127, '[') + std::string(127, ']')}) {
    auto node = parse(document);
    ASSERT_TRUE(node.has_value()) << document << ": " << node.error().text();
  }
}

// Just the value member that matches the kind is compared, so the cases leave the other ones at
// zero.
struct NumberCase {
  std::string text;
  Kind kind;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double floating_value = 0;
};

void PrintTo(const NumberCase& number, std::ostream* out) { print_case(number.text, out); }

class NumberKind : public ::testing::TestWithParam<NumberCase> {};

// The number is checked twice over: as a value of its kind and as the text it was written in. The
// text matters because 1e3 and 1000.0 have the same value but different spellings.
TEST_P(NumberKind, KeepsKindValueAndWrittenText) {
  const NumberCase& c = GetParam();
  auto node = parse(c.text);
  ASSERT_TRUE(node.has_value()) << node.error().text();
  EXPECT_EQ(node->kind, c.kind);
  EXPECT_EQ(node->number_text(), c.text);
  // The accessor must match the kind, so the kind is compared first and the branch is chosen from
  // the expected one.
  switch (c.kind) {
    case Kind::unsigned_integer:
      EXPECT_EQ(node->unsigned_integer(), c.unsigned_value);
      break;
    case Kind::negative_integer:
      EXPECT_EQ(node->negative_integer(), c.negative_value);
      break;
    default:
      EXPECT_EQ(node->floating(), c.floating_value);
      // Equality alone can't tell -0.0 from 0.0, so the sign bit is compared as well. The cases -0
      // and -1e-400 depend on it.
      EXPECT_EQ(std::signbit(node->floating()), std::signbit(c.floating_value));
  }
}

// Integers keep their kind up to the 64-bit limits and turn into floating numbers one step beyond:
// 18446744073709551615 is still unsigned and 18446744073709551616 is not, and the same holds below
// -9223372036854775808. A fraction or exponent makes a number floating even when its value is
// whole, as in 4096.0. -0 is floating because an integer can't hold the sign. A number too small
// for a double, such as 1e-400, becomes zero with its sign kept, while 1e400 is refused as out of
// range.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberKind,
    ::testing::Values(
        NumberCase{"0", Kind::unsigned_integer, 0}, NumberCase{"4096", Kind::unsigned_integer, 4096},
        NumberCase{"18446744073709551615", Kind::unsigned_integer, 18446744073709551615ull},
        NumberCase{"18446744073709551616", Kind::floating, 0, 0, 18446744073709551616.0},
        NumberCase{"-1", Kind::negative_integer, 0, -1},
        NumberCase{"-9223372036854775808", Kind::negative_integer, 0, INT64_MIN},
        NumberCase{"-9223372036854775809", Kind::floating, 0, 0, -9223372036854775809.0},
        NumberCase{"-0", Kind::floating, 0, 0, -0.0}, NumberCase{"4096.0", Kind::floating, 0, 0, 4096.0},
        NumberCase{"1e3", Kind::floating, 0, 0, 1000.0}, NumberCase{"-2.5E-2", Kind::floating, 0, 0, -0.025},
        NumberCase{"1e-400", Kind::floating, 0, 0, 0.0}, NumberCase{"-1e-400", Kind::floating, 0, 0, -0.0}));

TEST(Parse, DecodesEscapesAndKeepsUtf8) {
  auto node = parse(R"("a\"b\\c\/\b\f\n\r\t \u00e9 \ud83d\ude00 é")");
  ASSERT_TRUE(node.has_value()) << node.error().text();
  EXPECT_EQ(node->string(), "a\"b\\c/\b\f\n\r\t \xC3\xA9 \xF0\x9F\x98\x80 \xC3\xA9");
}

// The tree does not settle duplicates itself. Both members named b stay in the list, so a caller
// can notice the repeat, while find returns the first match, 1 rather than 3, and a null pointer
// for an absent key.
TEST(Parse, KeepsMembersInDocumentOrderWithDuplicates) {
  auto node = parse(R"({"b": 1, "a": 2, "b": 3})");
  ASSERT_TRUE(node.has_value());
  ASSERT_EQ(node->members().size(), 3u);
  EXPECT_EQ(node->members()[0].key, "b");
  EXPECT_EQ(node->members()[1].key, "a");
  EXPECT_EQ(node->members()[2].key, "b");
  EXPECT_EQ(node->members()[2].value.unsigned_integer(), 3u);
  ASSERT_NE(node->find("b"), nullptr);
  EXPECT_EQ(node->find("b")->unsigned_integer(), 1u);
  EXPECT_EQ(node->find("c"), nullptr);
}

// Start and end are both inclusive: the digit 2 at column 12 has the same start and end, and the
// array runs from its bracket at column 8 to the closing one at column 13. A key_end is the last
// byte before the colon, so it is the closing quote for "a" but includes the following space for
// "é".
TEST(Parse, PlacesValuesByLineAndByteColumn) {
  // CR counts as a byte of its line; only LF starts a new line. Columns count
  // bytes, so "é" takes two.
  auto node = parse("{\r\n  \"a\": [1, 2],\r\n  \"\xC3\xA9\" : \"x\"\r\n}");
  ASSERT_TRUE(node.has_value()) << node.error().text();
  EXPECT_EQ(node->start, (Position{1, 1}));
  EXPECT_EQ(node->end, (Position{4, 1}));
  const Member& a = node->members().at(0);
  EXPECT_EQ(a.key_end, (Position{2, 5}));
  EXPECT_EQ(a.value.start, (Position{2, 8}));
  EXPECT_EQ(a.value.end, (Position{2, 13}));
  EXPECT_EQ(a.value.items().at(1).start, (Position{2, 12}));
  EXPECT_EQ(a.value.items().at(1).end, (Position{2, 12}));
  const Member& e = node->members().at(1);
  EXPECT_EQ(e.key_end, (Position{3, 7}));  // the space before ":"
  EXPECT_EQ(e.value.start, (Position{3, 10}));
  EXPECT_EQ(e.value.end, (Position{3, 12}));
}

// The input stops after the comma in the second list. The finished list keeps both items, and the
// unfinished one keeps the 3 that was already complete.
TEST(ParsePartial, KeepsWhatWasCompleteBeforeTheFault) {
  Document document = parse_partial(R"({"a": [1, 2], "b": [3, )");
  ASSERT_TRUE(document.fault.has_value());
  EXPECT_EQ(document.fault->text(), "EOF while parsing a value at line 1 column 23");
  const Node& root = document.root;
  ASSERT_EQ(root.kind, Kind::object);
  ASSERT_EQ(root.members().size(), 2u);
  EXPECT_EQ(root.members()[0].value.items().size(), 2u);
  EXPECT_EQ(root.members()[1].value.items().size(), 1u);
  // Containers still open at the fault have no closing bracket, so they end at the place of the
  // fault, here column 23. This gives the partial nodes a usable end position.
  EXPECT_EQ(root.end, *document.fault->position);
  EXPECT_EQ(root.members()[1].value.end, *document.fault->position);
}

// A complete document gives the same kind of tree with no fault set, so the fault member is what
// tells a caller whether the root was cut short.
TEST(ParsePartial, MarksNothingForAWellFormedDocument) {
  Document document = parse_partial("[true]");
  EXPECT_FALSE(document.fault.has_value());
  EXPECT_EQ(document.root.items().at(0).boolean(), true);
}

// Our tree, as nlohmann's value, to compare both readers on real documents.
nlohmann::json to_nlohmann(const Node& node) {
  // Each number kind needs its own accessor, so that large unsigned values and negative ones reach
  // the other library without passing through a double.
  switch (node.kind) {
    case Kind::null:
      return nullptr;
    case Kind::boolean:
      return node.boolean();
    case Kind::unsigned_integer:
      return node.unsigned_integer();
    case Kind::negative_integer:
      return node.negative_integer();
    case Kind::floating:
      return node.floating();
    case Kind::string:
      return node.string();
    case Kind::array: {
      // Built explicitly as an array, because a default nlohmann value is null and an empty list
      // would then compare as null.
      nlohmann::json out = nlohmann::json::array();
      for (const Node& item : node.items()) out.push_back(to_nlohmann(item));
      return out;
    }
    case Kind::object: {
      nlohmann::json out = nlohmann::json::object();
      // Assigning by key lets the last duplicate win, which is also how nlohmann's own reader
      // settles repeats. Its objects are sorted by key, so the comparison ignores member order.
      for (const Member& member : node.members()) out[std::string(member.key)] = to_nlohmann(member.value);
      return out;
    }
  }
  // Reached for no listed kind. It gives the function a result on the path after the switch.
  return nullptr;
}

// The recursive walk picks up new .json fixtures without a change here. A document that our reader
// refuses ends the test at once and names its path.
TEST(Parse, ReadsEveryRealServiceDocumentAsNlohmannDoes) {
  std::size_t documents = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::fixture(""))) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::string text = test::read_text(entry.path());
    auto ours = parse(text);
    ASSERT_TRUE(ours.has_value()) << entry.path() << ": " << ours.error().text();
    EXPECT_EQ(to_nlohmann(*ours), nlohmann::json::parse(text)) << entry.path();
    ++documents;
  }
  // Guards against an empty success: if the walk found no documents, the loop would pass without
  // comparing anything.
  EXPECT_GT(documents, 10u);
}

}  // namespace
}  // namespace velmora::json
