// What a parsed document holds on to: its own copy of the text (strings are
// decoded inside it), nodes that stay put when the tree moves, and a size
// bounded for the documents that cost the most per byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace velmora::json {
namespace {

// Every string of the document, keys included, in document order.
void collect_strings(const Node& node, std::vector<std::string>& out) {
  if (node.kind == Kind::string) out.emplace_back(node.string());
  for (const Node& item : node.items()) collect_strings(item, out);
  for (const Member& member : node.members()) {
    out.emplace_back(member.key);
    collect_strings(member.value, out);
  }
}

TEST(Tree, KeepsItsValuesAfterTheTextIsGoneAndWhenMoved) {
  // Escaped strings side by side, in keys and values: each is decoded where
  // it was written without touching its neighbours.
  auto parsed =
      parse(std::string(R"({"k\u00e9y": ["a\nb", "\ud83d\ude00\"", "x"], "n": [-12, 2.5e1], "": "\\"})"));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
  Tree first = std::move(*parsed);
  Tree tree(std::move(first));
  EXPECT_EQ(first.kind, Kind::null);
  Tree assigned;
  assigned = std::move(tree);

  std::vector<std::string> strings;
  collect_strings(assigned, strings);
  EXPECT_EQ(strings,
            (std::vector<std::string>{"k\xC3\xA9y", "a\nb", "\xF0\x9F\x98\x80\"", "x", "n", "", "\\"}));
  const Node* numbers = assigned.find("n");
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->items()[0].negative_integer(), -12);
  EXPECT_EQ(numbers->items()[1].number_text(), "2.5e1");
  EXPECT_EQ(numbers->items()[1].floating(), 25.0);
  EXPECT_EQ(numbers->items()[1].end, (Position{1, 62}));
}

TEST(Tree, CostsUnderTwentyTimesItsTextWithOneDigitNumbers) {
  // The densest document there is: a node for every two bytes.
  std::string text = "[";
  for (int i = 0; i < 100'000; ++i) text += std::to_string(i % 10) + ",";
  text.back() = ']';
  auto tree = parse(text);
  ASSERT_TRUE(tree.has_value()) << tree.error().text();
  ASSERT_EQ(tree->items().size(), 100'000u);
  EXPECT_LT(text.size() + tree->memory(), 20 * text.size());
}

}  // namespace
}  // namespace velmora::json
