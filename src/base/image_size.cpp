/*
 * Tells an image's format from its leading bytes and reads the stated width and height without
 * decoding any pixels. image_pixel_size() picks one reader per signature, and SVG, which has no
 * signature, is what it tries last. The binary readers check that enough bytes are there and then
 * take numbers at fixed offsets, apart from JPEG, whose segments are walked until a frame header
 * turns up. The SVG reader finds the root tag, pulls two attributes out of it and turns them into
 * whole pixels. A reader that can't finish gives nothing, and no other format is then tried.
 */
#include "base/image_size.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brevaan::base {

namespace {

// Has no bounds check of its own, so callers make sure that `at + n` lies inside `b`. The bytes 00
// 00 03 20 give 0x320, which is 800.
uint64_t big_endian(std::string_view b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Runs from the last byte down, so 20 03 gives 0x0320, again 800. The same precondition holds as
// for big_endian().
uint64_t little_endian(std::string_view b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The length test comes first because substr() throws when `at` is past the end.
bool starts(std::string_view b, std::string_view sig, size_t at = 0) {
  return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
}

std::optional<PixelSize> png_size(std::string_view b) {
  // Signature, the first chunk's length, "IHDR", width, height.
  if (b.size() < 24 || !starts(b, "IHDR", 12)) return std::nullopt;
  return PixelSize{big_endian(b, 16, 4), big_endian(b, 20, 4)};
}

std::optional<PixelSize> jpeg_size(std::string_view b) {
  // Starts behind the two-byte start-of-image marker. The loop condition keeps the marker and its
  // length field readable in each round.
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or the image data before any frame
    const uint64_t length = big_endian(b, at + 2, 2);
    // The length counts its own two bytes, so less than 2 is malformed.
    if (length < 2) return std::nullopt;
    // Start of frame, any kind (not DHT C4, JPG C8, DAC CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Marker 2, length 2, precision 1, height 2 and width 2 make nine bytes; height comes before
      // width.
      if (at + 9 > b.size()) return std::nullopt;
      return PixelSize{big_endian(b, at + 7, 2), big_endian(b, at + 5, 2)};
    }
    // Steps over the marker and the segment: at 2 with length 16, the next marker is at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PixelSize> gif_size(std::string_view b) {
  if (b.size() < 10) return std::nullopt;
  return PixelSize{little_endian(b, 6, 2), little_endian(b, 8, 2)};
}

std::optional<PixelSize> webp_size(std::string_view b) {
  if (starts(b, "VP8X", 12) && b.size() >= 30) {
    // The extended header stores each side less one in three bytes, so 799 means 800.
    return PixelSize{little_endian(b, 24, 3) + 1, little_endian(b, 27, 3) + 1};
  }
  if (starts(b, "VP8L", 12) && b.size() >= 25) {
    // Two 14-bit fields packed together, width in the low bits, each again stored less one.
    const uint64_t bits = little_endian(b, 21, 4);
    return PixelSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (starts(b, "VP8 ", 12) && b.size() >= 30) {
    // The upper two bits of each field are a scaling hint, not part of the size, and are masked
    // off.
    return PixelSize{little_endian(b, 26, 2) & 0x3FFF, little_endian(b, 28, 2) & 0x3FFF};
  }
  return std::nullopt;
}

// The number of an SVG length in pixels ("120", "120px", "1.5e3"); nothing
// for another unit or a percentage.
std::optional<uint64_t> svg_pixels(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
  size_t start = i;
  // Takes in 'e' for exponents, so "12em" splits into "12e" and "m" and fails on the unit.
  while (i < v.size() && (std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.' || v[i] == 'e' ||
                          v[i] == 'E' || v[i] == '+' || v[i] == '-')) {
    ++i;
  }
  if (i == start) return std::nullopt;
  std::string number(v.substr(start, i - start));
  std::string_view unit = v.substr(i);
  while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.remove_suffix(1);
  if (!unit.empty() && unit != "px") return std::nullopt;
  try {
    size_t used = 0;
    const double d = std::stod(number, &used);
    // A number that stod() reads only in part is refused, such as "1e" or "1.2.3", and so is a
    // negative one.
    if (used != number.size() || !(d >= 0)) return std::nullopt;
    // Capped before the cast, since converting a double that doesn't fit the integer type is
    // undefined.
    if (d >= 1e15) return uint64_t{1000000000000000};
    // Rounds to the nearest pixel: "120.5" becomes 121.
    return static_cast<uint64_t>(d + 0.5);
  } catch (...) {
    return std::nullopt;
  }
}

// The value of attribute `name` inside the tag text `tag`.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  size_t at = 0;
  while ((at = tag.find(name, at)) != std::string_view::npos) {
    // Needs white space in front, so that "stroke-width" isn't taken for "width".
    const bool word_start = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (word_start && i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i];
        const size_t end = tag.find(quote, i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return tag.substr(i + 1, end - i - 1);
      }
      return std::nullopt;
    }
    at += name.size();
  }
  return std::nullopt;
}

std::optional<PixelSize> svg_size(std::string_view b) {
  size_t at = 0;
  for (;;) {
    at = b.find("<svg", at);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t after = at + 4;
    // The name must end here, or a longer tag name beginning with "svg" would match.
    if (after < b.size() && (std::isspace(static_cast<unsigned char>(b[after])) || b[after] == '>' ||
                             b[after] == '/')) {
      break;
    }
    at = after;
  }
  const size_t end = b.find('>', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view tag = b.substr(at, end - at);
  auto w = attribute(tag, "width");
  auto h = attribute(tag, "height");
  if (!w || !h) return std::nullopt;
  auto wp = svg_pixels(*w);
  auto hp = svg_pixels(*h);
  if (!wp || !hp) return std::nullopt;
  return PixelSize{*wp, *hp};
}

}  // namespace

std::optional<PixelSize> image_pixel_size(std::string_view head) {
  if (starts(head, "\x89PNG\r\n\x1a\n")) return png_size(head);
  if (starts(head, "\xff\xd8\xff")) return jpeg_size(head);
  if (starts(head, "GIF87a") || starts(head, "GIF89a")) return gif_size(head);
  if (starts(head, "RIFF") && starts(head, "WEBP", 8)) return webp_size(head);
  // Text without a signature is searched for a tag, and the cap bounds that search when `head` is
  // large.
  return svg_size(head.substr(0, std::min<size_t>(head.size(), 64 * 1024)));
}

}  // namespace brevaan::base
