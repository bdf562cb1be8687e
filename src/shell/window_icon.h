// The window's built-in icon: 32 x 32 pixels, 8-bit RGBA (4096 bytes), drawn
// by code (a violet rounded tile with a white "V").
#pragma once

#include <array>
#include <cstdint>

namespace velmora::shell {

inline constexpr int icon_size = 32;

// Row-major RGBA pixels, not premultiplied.
std::array<std::uint8_t, icon_size * icon_size * 4> window_icon_pixels();

}  // namespace velmora::shell
