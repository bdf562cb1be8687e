#include "loaders/placeholders.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora::loaders {
namespace {

struct Case {
  const char* text;
  Placeholders values;
  const char* result;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.text; }

class Substitute : public testing::TestWithParam<Case> {};

TEST_P(Substitute, FillsKnownKeysOnly) {
  EXPECT_EQ(substitute_placeholders(GetParam().text, GetParam().values), GetParam().result)
      << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Substitute,
    testing::Values(Case{"any ${k} text", {}, "any ${k} text"}, Case{"x ${k} y", {{"k", "v"}}, "x v y"},
                    Case{"${a}-${a}", {{"a", "x"}}, "x-x"}, Case{"${b}", {{"a", "x"}}, "${b}"},
                    Case{"${a", {{"a", "x"}}, "${a"}, Case{"$${a}", {{"a", "x"}}, "$x"},
                    Case{"${A}", {{"a", "x"}}, "${A}"}, Case{"${}", {{"", "x"}}, "x"},
                    Case{"[${a}]", {{"a", ""}}, "[]"}, Case{"${a}${b}", {{"a", "1"}, {"b", "2"}}, "12"},
                    // A value is not searched again for its own key.
                    Case{"${a}", {{"a", "${a}${a}"}}, "${a}${a}"},
                    // Nor for another key: a name holding "${b}" never brings b's value in.
                    Case{"${a} ${b}", {{"a", "${b}"}, {"b", "secret"}}, "${b} secret"},
                    Case{"${x${a}}", {{"a", "1"}}, "${x1}"}));

}  // namespace
}  // namespace velmora::loaders
