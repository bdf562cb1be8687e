// The page's background colour, read from its stylesheet for the window.
#include "shell/page_background.h"

#include <gtest/gtest.h>

#include "shell/assets/asset_table.h"

namespace velmora::shell {
namespace {

constexpr double of(int channel) { return channel / 255.0; }

TEST(PageBackground, ReadFromTheBodyRule) {
  struct Case {
    const char* css;
    std::optional<Colour> colour;
  };
  const Colour bg{of(0x0f), of(0x11), of(0x15)};
  const Case cases[] = {
      {":root { --bg: #0f1115; --x: #fff; }\nbody { background: var(--bg); color: red; }", bg},
      {"body{background-color:#0F1115}", bg},
      {"html,\nbody { margin: 0; }\nbody { background: var( --bg ) }\n:root{--bg:#0f1115}", bg},
      {"/* body { background: #ffffff; } */ body { background: #0f1115; }", bg},
      {"body { background: #abc; }", Colour{of(0xaa), of(0xbb), of(0xcc)}},
      {"html { background: #0f1115 } .x { background: #fff }", bg},
      {":root { background: #0f1115 }", bg},
      // The body's rule wins over html's, whatever their order.
      {"html { background: #ffffff } body { background: #0f1115 }", bg},
      {".card { background: #0f1115 }", std::nullopt},
      {"body { background: var(--missing) }", std::nullopt},
      {"body { background: url(a.png) }", std::nullopt},
      {"body { background: #12345 }", std::nullopt},
      {"body { background: #12345g }", std::nullopt},
      {"body { background: #0f1115", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stylesheet_background(c.css), c.colour) << c.css;
}

TEST(PageBackground, TheEmbeddedPageHasOne) {
  const auto colour = page_background(embedded_page());
  ASSERT_TRUE(colour.has_value());
  // The page is dark: a light default behind it is what the window must not show.
  EXPECT_LT(colour->red + colour->green + colour->blue, 1.5);
}

}  // namespace
}  // namespace velmora::shell
