// The product logo: a white "B" on a blue square with rounded corners,
// drawn in code so the window icon, the packaging icons and the web
// stand-in's logo all come from one drawing.
#pragma once

#include <cstdint>
#include <vector>

namespace brevaan::manifest {

// An image of 8-bit RGBA pixels, rows from the top.
struct IconImage {
  const uint8_t* rgba;
  uint32_t width;
  uint32_t height;
};

// The logo at `size` × `size` pixels, antialiased, RGBA rows from the top.
std::vector<uint8_t> render_logo(uint32_t size);

// The default window icon: 32 × 32, drawn once and kept for the process.
const IconImage& default_window_icon();

}  // namespace brevaan::manifest
