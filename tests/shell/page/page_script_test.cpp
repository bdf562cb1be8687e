// What the shell writes into the page and reads from it.
#include "shell/page_script.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmora::shell {
namespace {

// U+2028 and U+2029 may stand raw in a JSON string, but older JavaScript engines end a line there,
// which would break the string literal. The literal must therefore be free of both, as well as of
// plain newlines.
TEST(ScriptLiteral, IsJsonThatNoScriptEngineSplitsAcrossLines) {
  const std::string texts[] = {
      "Téléchargement \"1.20.1\" : 3/10",
      "C:\\jeux\\minecraft",
      "ligne 1\nligne 2\r\tfin",
      "séparateur\u2028de ligne\u2029de paragraphe",
      "</script><img src=x onerror=alert(1)>",
  };
  for (const std::string& text : texts) {
    const std::string literal = script_literal(json::Value(text));
    // E2 80 A8 is U+2028 in UTF-8, and E2 80 A9 on the next line is U+2029.
    EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos) << literal;
    EXPECT_EQ(literal.find("\xE2\x80\xA9"), std::string::npos) << literal;
    EXPECT_EQ(literal.find('\n'), std::string::npos) << literal;
    // Parsing the literal back shows that the escaping loses nothing: the quotes, backslashes and
    // accents return unchanged.
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), text);
  }
  EXPECT_EQ(script_literal(json::Value("a\u2028b")), "\"a\\u2028b\"");
}

TEST(ScriptLiteral, InvalidUtf8IsReplacedInsteadOfThrowing) {
  // FF and FE cannot occur in UTF-8, so each becomes its own U+FFFD: two bad bytes, two
  // replacement characters.
  const std::string broken = "fichier \xff\xfe.zip";
  std::string literal;
  ASSERT_NO_THROW(literal = script_literal(json::Value(broken)));
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), "fichier \uFFFD\uFFFD.zip");
  EXPECT_NO_THROW(event_script("download-progress", broken));
}

TEST(PageMessages, OnlyWellFormedMessagesWithTheWindowTokenAreRead) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  auto valid = read_page_message(
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":3,"name":"save_settings","args":"{\"ramMb\":4096.0}"})",
      token);
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->kind, PageMessage::Kind::invoke);
  EXPECT_EQ(valid->id, 3u);
  EXPECT_EQ(valid->name, "save_settings");
  EXPECT_EQ(valid->arguments, "{\"ramMb\":4096.0}");  // handed on as written

  auto dialog = read_page_message(
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"dialog","id":4,"options":"{\"multiple\":false}"})",
      token);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->kind, PageMessage::Kind::dialog);
  // A dialog message brings its JSON text in "options", an invoke message in "args"; both end up
  // in the arguments field.
  EXPECT_EQ(dialog->arguments, "{\"multiple\":false}");

  // The entries cover a wrong, absent or empty token, an unknown kind, a negative id, an id given
  // as text, args as an object instead of a string, an absent name, an array at the top level, and
  // text that is not JSON.
  const char* refused[] = {
      R"({"token":"ffffffffffffffffffffffffffffffff","kind":"invoke","id":1,"name":"list_profiles","args":"{}"})",
      R"({"kind":"invoke","id":1,"name":"list_profiles","args":"{}"})",
      R"({"token":"","kind":"invoke","id":1,"name":"list_profiles","args":"{}"})",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"eval","id":1})",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":-1,"name":"x","args":"{}"})",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":"1","name":"x","args":"{}"})",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":1,"name":"x","args":{}})",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":1,"args":"{}"})",
      R"(["0123456789abcdef0123456789abcdef"])",
      "not json",
  };
  for (const char* text : refused) EXPECT_FALSE(read_page_message(text, token)) << text;
}

}  // namespace
}  // namespace velmora::shell
