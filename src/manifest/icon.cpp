/*
 * Draws the logo by testing points against a few shapes on a 64-unit canvas, so any pixel size
 * comes from the same geometry. The renderer takes a grid of sample points in each pixel, counts
 * those inside the square and the letter, and turns the counts into colour and alpha. The window
 * icon is one such rendering, kept in static storage.
 */
#include "manifest/icon.h"

#include <algorithm>
#include <cmath>

namespace brevaan::manifest {
namespace {

// The drawing in a 64 × 64 unit square.
bool in_rounded_square(double x, double y) {
  constexpr double r = 14;
  // Clamping finds the nearest point of the inner square from 14 to 50; only corner points end up
  // further than `r` from it. For (0, 0) the squared distance is 392, above 196, so it is outside.
  double cx = std::clamp(x, r, 64 - r);
  double cy = std::clamp(y, r, 64 - r);
  return x >= 0 && x <= 64 && y >= 0 && y <= 64 && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool in_rect(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

bool in_circle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool in_letter(double x, double y) {
  bool upper = in_rect(x, y, 19, 14, 34, 36) || (x >= 34 && in_circle(x, y, 34, 25, 11));
  bool lower = in_rect(x, y, 19, 32, 35, 50) || (x >= 35 && in_circle(x, y, 35, 41, 9));
  bool upper_hole = in_rect(x, y, 26, 20, 34, 30) || (x >= 34 && in_circle(x, y, 34, 25, 5));
  bool lower_hole = in_rect(x, y, 26, 36, 35, 44) || (x >= 35 && in_circle(x, y, 35, 40, 4));
  if (upper_hole || lower_hole) return false;
  return upper || lower;
}

}  // namespace

std::vector<uint8_t> render_logo(uint32_t size) {
  std::vector<uint8_t> out(size_t(size) * size * 4, 0);
  constexpr int kSamples = 4;
  const double unit = 64.0 / size;
  for (uint32_t py = 0; py < size; ++py) {
    for (uint32_t px = 0; px < size; ++px) {
      int covered = 0, white = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          double x = (px + (sx + 0.5) / kSamples) * unit;
          double y = (py + (sy + 0.5) / kSamples) * unit;
          if (!in_rounded_square(x, y)) continue;
          ++covered;
          if (in_letter(x, y)) ++white;
        }
      }
      constexpr int total = kSamples * kSamples;
      uint8_t* p = &out[(size_t(py) * size + px) * 4];
      // Leaves the pixel fully transparent and keeps the division below from dividing by zero.
      if (covered == 0) continue;
      // Blend white over the blue within the covered part; alpha is coverage.
      double w = double(white) / covered;
      // With 8 samples covered and 4 of them white, `w` is 0.5 and the pixel becomes 135, 165, 252
      // with alpha 128.
      p[0] = static_cast<uint8_t>(std::lround(15 + (255 - 15) * w));
      p[1] = static_cast<uint8_t>(std::lround(74 + (255 - 74) * w));
      p[2] = static_cast<uint8_t>(std::lround(249 + (255 - 249) * w));
      p[3] = static_cast<uint8_t>(std::lround(255.0 * covered / total));
    }
  }
  return out;
}

const IconImage& default_window_icon() {
  static const std::vector<uint8_t> pixels = render_logo(32);
  // Holds a bare pointer into `pixels`, which must therefore be initialised first and never
  // resized.
  static const IconImage icon{pixels.data(), 32, 32};
  return icon;
}

}  // namespace brevaan::manifest
