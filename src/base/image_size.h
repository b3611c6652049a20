// The pixel size an image file says it has, read from its first bytes only
// (the PNG header chunk, the JPEG frame header, the GIF screen, the WebP
// header, an SVG's width and height), so a file can be judged before anything
// decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevaan::base {

struct PixelSize {
  uint64_t width = 0;
  uint64_t height = 0;
};

// How many of a file's first bytes image_pixel_size() looks at: enough for a
// JPEG whose frame header follows a large block of camera data.
inline constexpr std::size_t kImageHeadBytes = 256 * 1024;

// The size the image's header states; nothing when the bytes name no known
// format, the header is cut short, or an SVG gives no size in pixels (a
// percentage, a physical unit, none at all).
std::optional<PixelSize> image_pixel_size(std::string_view head);

}  // namespace brevaan::base
