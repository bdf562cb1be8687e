/*
 * Draws the icon by testing the centre of each pixel against simple shapes. The order of the tests
 * makes the layers: transparent outside the tile, then the two strokes of the letter, then the
 * rim, then a vertical gradient.
 */
#include "shell/window_icon.h"

#include <algorithm>
#include <cmath>

namespace velmora::shell {

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // Position of the nearest point along the segment, held to 0..1 so that a point beyond an end is
  // measured to that end. The two ends must differ, or this divides by zero.
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Inside the tile: a square of side 30 with corners rounded by 7.
bool inside_tile(double x, double y) {
  constexpr double low = 1.0, high = 31.0, radius = 7.0;
  if (x < low || x > high || y < low || y > high) return false;
  // Nearest point of the inner square from 8 to 24. From (1.5, 1.5) it is (8, 8), about 9.2 away
  // and so outside; from (1.5, 16) it is only 6.5 away, inside.
  const double cx = std::clamp(x, low + radius, high - radius);
  const double cy = std::clamp(y, low + radius, high - radius);
  return std::hypot(x - cx, y - cy) <= radius;
}

Rgba pixel_at(int column, int row) {
  const double x = column + 0.5, y = row + 0.5;
  if (!inside_tile(x, y)) return {0, 0, 0, 0};
  const double stroke =
      std::min(segment_distance(x, y, 9.5, 8.5, 16.0, 24.0), segment_distance(x, y, 22.5, 8.5, 16.0, 24.0));
  if (stroke <= 2.0) return {0xf4, 0xf1, 0xff, 0xff};
  // Rim pixels are those where a step of 1.2 leaves the tile. On the straight left edge, x = 1.5
  // steps to 0.3 and is rim, while x = 2.5 steps to 1.3 and is not.
  if (!inside_tile(x - 1.2, y) || !inside_tile(x + 1.2, y) || !inside_tile(x, y - 1.2) ||
      !inside_tile(x, y + 1.2))
    return {0x3d, 0x27, 0x80, 0xff};  // the rim
  // Top #8b5cf6 to bottom #5f3fb8, the brand's accent pair.
  const double t = (y - 1.0) / 30.0;
  // The arithmetic stays in signed values because each channel falls: at y = 15.5, red goes from
  // 139 towards 95 and gives 118.
  auto mix = [t](int top, int bottom) {
    return static_cast<std::uint8_t>(std::lround(top + (bottom - top) * t));
  };
  return {mix(0x8b, 0x5f), mix(0x5c, 0x3f), mix(0xf6, 0xb8), 0xff};
}

}  // namespace

std::array<std::uint8_t, icon_size * icon_size * 4> window_icon_pixels() {
  std::array<std::uint8_t, icon_size * icon_size * 4> pixels{};
  for (int row = 0; row < icon_size; ++row) {
    for (int column = 0; column < icon_size; ++column) {
      const Rgba p = pixel_at(column, row);
      const std::size_t at = static_cast<std::size_t>(row * icon_size + column) * 4;
      pixels[at] = p.r;
      pixels[at + 1] = p.g;
      pixels[at + 2] = p.b;
      pixels[at + 3] = p.a;
    }
  }
  return pixels;
}

}  // namespace velmora::shell
