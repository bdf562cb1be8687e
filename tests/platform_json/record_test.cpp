// Records read through their field tables: the texts and places of every
// refusal, and which fault wins when a document has both a reader's and a syntax fault.
#include <gtest/gtest.h>

#include "platform/json/fields.h"
#include "printing.h"

namespace velmora::json {
namespace {

// The members cover the kinds of field a record can have: a bounded number, free text, a
// restricted text, an optional, a flag, a list and a text with an initialiser. The initialiser of
// channel matters to the table, while that of enabled is overridden by the table's fallback of
// true.
struct Sample {
  std::uint32_t ram_mb = 0;
  std::string name;
  std::string kind;
  std::optional<std::string> token;
  bool enabled = false;
  std::vector<std::uint64_t> sizes;
  std::string channel = "release";
};

// Fields are checked for absence in this order, so the first missing one named is ram_mb, then
// name, then kind.
const Table<Sample>& json_table(For<Sample>) {
  // The member is an ordinary string, but this codec limits what may be read into it to two exact
  // spellings. Writing needs no such check and uses the plain string writer.
  const Codec<std::string> kind{[](const Node& n) {
                                  return read_variant(n, {"Offline", "Microsoft"});
                                },
                                write_as<std::string>};
  static const Table<Sample> table("Sample", {
                                                 field("ram_mb", &Sample::ram_mb),
                                                 field("name", &Sample::name),
                                                 field("kind", &Sample::kind, kind),
                                                 field("token", &Sample::token),
                                                 field("enabled", &Sample::enabled).otherwise(true),
                                                 field("sizes", &Sample::sizes).otherwise(),
                                                 field("channel", &Sample::channel).otherwise_initialised(),
                                             });
  return table;
}

// Takes text rather than a node, so syntax faults and field faults come out of one call and their
// order can be compared.
Result<Sample> decode_sample(std::string_view text) { return decode<Sample>(text); }

struct Refusal {
  std::string document;
  std::string text;
};

// Must stay in this namespace, where GoogleTest looks it up by the argument's type.
void PrintTo(const Refusal& refusal, std::ostream* out) { print_case(refusal.document, out); }

class RecordRefusal : public ::testing::TestWithParam<Refusal> {};

// Runs for both suites below, the single faults and the documents with two. In the second kind the
// earlier place decides: {"ram_mb": "x"} x reports the wrong type at column 14 and not the
// trailing x, and a repeated key at column 23 is reported before the missing colon that follows
// it.
TEST_P(RecordRefusal, GivesTheTextAndPlace) {
  auto sample = decode_sample(GetParam().document);
  ASSERT_FALSE(sample.has_value()) << GetParam().document;
  EXPECT_EQ(sample.error().text(), GetParam().text);
}

// The limit of u32 is pinned by 4294967296, one above the largest value, reported at its last
// byte, column 21. A floating number is refused even when whole, and its text shows the value, so
// 1e3 appears as 1000.0. A wrong container is placed one byte before its bracket, which is column
// 0 when the bracket opens a line. A space before the colon moves a duplicate from column 22 to
// 23. A number where a variant name belongs says "expected value" and not "invalid type", and is
// placed before the digit.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordRefusal,
    ::testing::Values(
        Refusal{R"({"ram_mb": 4096.0})",
                "invalid type: floating point `4096.0`, expected u32 at line 1 column 17"},
        Refusal{R"({"ram_mb": 4096.5})",
                "invalid type: floating point `4096.5`, expected u32 at line 1 column 17"},
        Refusal{R"({"ram_mb": 1e3})",
                "invalid type: floating point `1000.0`, expected u32 at line 1 column 14"},
        Refusal{R"({"ram_mb": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        Refusal{R"({"ram_mb": 4294967296})",
                "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        Refusal{R"({"ram_mb": "x"})", "invalid type: string \"x\", expected u32 at line 1 column 14"},
        Refusal{R"({"ram_mb": "4\"\\"})",
                "invalid type: string \"4\\\"\\\\\", expected u32 at line 1 column 18"},
        Refusal{R"({"ram_mb": true})", "invalid type: boolean `true`, expected u32 at line 1 column 15"},
        Refusal{R"({"ram_mb": null})", "invalid type: null, expected u32 at line 1 column 15"},
        Refusal{R"({"ram_mb": [1]})", "invalid type: sequence, expected u32 at line 1 column 11"},
        Refusal{R"({"ram_mb":{}})", "invalid type: map, expected u32 at line 1 column 10"},
        Refusal{"{\"ram_mb\":\n{}}", "invalid type: map, expected u32 at line 2 column 0"},
        Refusal{R"({"ram_mb": 1, "name": null})",
                "invalid type: null, expected a string at line 1 column 26"},
        Refusal{R"({"ram_mb": 1, "name": {}})", "invalid type: map, expected a string at line 1 column 22"},
        Refusal{R"({"ram_mb": 1, "ram_mb": 2})", "duplicate field `ram_mb` at line 1 column 22"},
        Refusal{R"({"ram_mb": 1, "ram_mb" : 2})", "duplicate field `ram_mb` at line 1 column 23"},
        Refusal{R"({"token": null, "token": null})", "duplicate field `token` at line 1 column 23"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "offline"})",
                "unknown variant `offline`, expected `Offline` or `Microsoft` at line 1 column 44"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": 5})", "expected value at line 1 column 35"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline", "token": 5})",
                "invalid type: integer `5`, expected a string at line 1 column 56"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline", "enabled": "yes"})",
                "invalid type: string \"yes\", expected a boolean at line 1 column 62"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline", "sizes": [1, -2]})",
                "invalid value: integer `-2`, expected u64 at line 1 column 61"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline", "sizes": {}})",
                "invalid type: map, expected a sequence at line 1 column 55"},
        Refusal{R"({"ram_mb":1})", "missing field `name` at line 1 column 12"},
        Refusal{"{\n}", "missing field `ram_mb` at line 2 column 1"},
        Refusal{"{}", "missing field `ram_mb` at line 1 column 2"},
        Refusal{"[]", "invalid type: sequence, expected struct Sample at line 1 column 0"},
        Refusal{"5", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        Refusal{"\xEF\xBB\xBF{\"ram_mb\": 1, \"name\": \"n\", \"kind\": \"Offline\"}",
                "expected value at line 1 column 1"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline"} x)",
                "trailing characters at line 1 column 47"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline"}})",
                "trailing characters at line 1 column 46"}));

// A streaming reader stops at the first fault in the text; so does decode.
INSTANTIATE_TEST_SUITE_P(
    FirstFaultWins, RecordRefusal,
    ::testing::Values(
        Refusal{R"({"ram_mb": "x"} x)", "invalid type: string \"x\", expected u32 at line 1 column 14"},
        Refusal{R"({"ram_mb": "x", "name": )",
                "invalid type: string \"x\", expected u32 at line 1 column 14"},
        Refusal{R"({"ram_mb": [1, )", "invalid type: sequence, expected u32 at line 1 column 11"},
        Refusal{R"({"ram_mb": 1, "ram_mb" 2})", "duplicate field `ram_mb` at line 1 column 23"},
        Refusal{R"({"ram_mb": 1 "name": "n"})", "expected `,` or `}` at line 1 column 14"},
        Refusal{R"({"ram_mb": 1, "name": "n)", "EOF while parsing a string at line 1 column 24"},
        Refusal{R"({"ram_mb": 1, "name": nul)", "EOF while parsing a value at line 1 column 25"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": )", "EOF while parsing a value at line 1 column 35"},
        Refusal{R"({"ram_mb": 1, "name": "n", "kind": "Offline")",
                "EOF while parsing an object at line 1 column 44"},
        Refusal{"", "EOF while parsing a value at line 1 column 0"}));

// The name of a known field also occurs inside an unknown object, with a text value. Only the top
// level may feed the record: taking the inner one would cause a type error or a duplicate. Unknown
// keys come before, between and after the known ones.
TEST(Record, SkipsUnknownKeysWhateverTheyHold) {
  auto sample = decode_sample(
      R"({"extra": [1, {"deep": [null, 1.5, "x"]}], "ram_mb": 4096, "other": {"ram_mb": "not this"},)"
      R"( "name": "Steve", "kind": "Microsoft", "z": -3})");
  ASSERT_TRUE(sample.has_value()) << sample.error().text();
  EXPECT_EQ(sample->ram_mb, 4096u);
  EXPECT_EQ(sample->name, "Steve");
  EXPECT_EQ(sample->kind, "Microsoft");
}

// The number is the largest u32, the accepting side of the limit refused above. The name is
// present but empty, which counts as given and not as missing.
TEST(Record, AcceptsTrailingWhiteSpace) {
  auto sample = decode_sample("{\"ram_mb\": 4294967295, \"name\": \"\", \"kind\": \"Offline\"} \r\n\t\n");
  ASSERT_TRUE(sample.has_value()) << sample.error().text();
  EXPECT_EQ(sample->ram_mb, 4294967295u);
}

// A skipped value is still parsed, so an unknown key can't be used to exceed the nesting limit.
TEST(Record, NestingLimitCountsLevelsInsideSkippedKeys) {
  // Builds a document that is otherwise complete, so the depth of the arrays alone decides whether
  // it is accepted.
  auto with_depth = [](int arrays) {
    return "{\"x\": " + std::string(arrays, '[') + std::string(arrays, ']') +
           ", \"ram_mb\": 1, \"name\": \"n\", \"kind\": \"Offline\"}";
  };
  // The record's own brace is the first level, so 126 arrays reach the limit of 127 exactly.
  EXPECT_TRUE(decode_sample(with_depth(126)).has_value());
  auto too_deep = decode_sample(with_depth(127));
  ASSERT_FALSE(too_deep.has_value());
  // The prefix {"x": with its space takes six bytes, and the 127th bracket after it opens level
  // 128, hence column 6 + 127 = 133.
  EXPECT_EQ(too_deep.error().text(), "recursion limit exceeded at line 1 column 133");
}

// Here document is a fragment and not a whole record. It is spliced in before the closing brace,
// so a fragment that adds keys must begin with a comma.
struct Optionals {
  std::string document;
  std::optional<std::string> token;
  bool enabled;
};

void PrintTo(const Optionals& optionals, std::ostream* out) { print_case(optionals.document, out); }

class OptionalFields : public ::testing::TestWithParam<Optionals> {};

// Required fields are supplied in the shared prefix, which leaves the fragment as the sole
// difference between the cases.
TEST_P(OptionalFields, TreatAbsentAndNullAlikeAndApplyDefaults) {
  std::string text = R"({"ram_mb": 1, "name": "n", "kind": "Offline")" + GetParam().document + "}";
  auto sample = decode_sample(text);
  ASSERT_TRUE(sample.has_value()) << sample.error().text();
  EXPECT_EQ(sample->token, GetParam().token);
  EXPECT_EQ(sample->enabled, GetParam().enabled);
}

// An absent token and a null one both give none. With enabled absent the table's fallback gives
// true, although the member's initialiser is false, and a given false must not be replaced by that
// fallback.
INSTANTIATE_TEST_SUITE_P(Fields, OptionalFields,
                         ::testing::Values(Optionals{"", std::nullopt, true},
                                           Optionals{R"(, "token": null)", std::nullopt, true},
                                           Optionals{R"(, "token": "t", "enabled": false)", "t", false},
                                           Optionals{R"(, "enabled": true)", std::nullopt, true}));

// otherwise_initialised() takes the fallback from the struct, so changing the initialiser of
// channel changes what an absent key gives. A key that is present replaces it.
TEST(Record, AnAbsentKeyCanKeepTheMembersInitialiser) {
  const std::string required = R"({"ram_mb": 2, "name": "n", "kind": "Offline")";
  auto absent = decode_sample(required + "}");
  ASSERT_TRUE(absent.has_value()) << absent.error().text();
  EXPECT_EQ(absent->channel, "release");
  auto present = decode_sample(required + R"(, "channel": "snapshot"})");
  ASSERT_TRUE(present.has_value()) << present.error().text();
  EXPECT_EQ(present->channel, "snapshot");
  // Kept when absent is not optional: null is still the wrong kind.
  auto null = decode_sample(required + R"(, "channel": null})");
  ASSERT_FALSE(null.has_value());
  EXPECT_EQ(null.error().text(), "invalid type: null, expected a string at line 1 column 61");
}

// Reads a node directly through the table, without text or parser. Such a node has no position, so
// the refusal ends after the message instead of adding a line and column.
TEST(Record, NodeBuiltInCodeGivesUnplacedTexts) {
  Node object;
  // Setting the kind makes this an object without members, so the reading gets past the type check
  // and stops at the first required field.
  object.kind = Kind::object;
  auto sample = table_of<Sample>().read(object);
  ASSERT_FALSE(sample.has_value());
  EXPECT_EQ(sample.error().text(), "missing field `ram_mb`");
  // A text of digits stays a string. It is not converted to a number, so the reader refuses it by
  // type.
  Node text("4096");
  EXPECT_EQ(read_u32(text).error().text(), "invalid type: string \"4096\", expected u32");
}

}  // namespace
}  // namespace velmora::json
