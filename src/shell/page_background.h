// The page's own background colour, read from its stylesheet, so that the
// window can show it before the page has painted anything.
#pragma once

#include <optional>
#include <string_view>

#include "shell/assets/asset_table.h"

namespace velmora::shell {

struct Colour {
  double red = 0, green = 0, blue = 0;  // 0 to 1
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The `background` or `background-color` of the first rule for `body`, or
// else for `html` or `:root`, in a stylesheet: "#rgb", "#rrggbb", or a
// `var(--name)` of a custom property set in a `:root` rule to one of those.
// None when no such rule gives a plain colour. Comments are skipped.
std::optional<Colour> stylesheet_background(std::string_view css);

// That colour for the embedded page's "/style.css"; none when it has none.
std::optional<Colour> page_background(const EmbeddedPage& page);

}  // namespace velmora::shell
