// The pixel size an image's header states, for every format a logo may have,
// and nothing where the header does not say or is cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/image_size.h"

namespace brevaan::base {
namespace {

// Most significant byte first, the order PNG and JPEG use for numbers: be(13, 4) gives 00 00 00
// 0D. Bits above the asked width drop out without a sign.
std::string be(uint64_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
// Least significant byte first, as GIF and WebP store their numbers: le(320, 2) gives 40 01.
std::string le(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The first 29 bytes of a PNG, with the width at bytes 16 to 19 and the height at 20 to 23. A cut
// at 20 bytes therefore keeps the whole width and loses the height.
std::string png(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(w, 4) + be(h, 4) + std::string(5, '\x08');
}

// A JPEG with a camera block before its frame header, as photos have.
std::string jpeg(uint16_t w, uint16_t h, size_t exif) {
  std::string s("\xff\xd8", 2);
  // A segment's length counts its own two bytes, hence exif + 2. With two bytes for the length,
  // exif can be 65533 at most.
  s += std::string("\xff\xe1", 2) + be(exif + 2, 2) + std::string(exif, 'e');
  s += std::string("\xff\xdb", 2) + be(67, 2) + std::string(65, 'q');
  // The length 17 is 2 for itself, 1 for the precision, 4 for the sizes and 10 of filler. Height
  // comes before width here.
  s += std::string("\xff\xc2", 2) + be(17, 2) + "\x08" + be(h, 2) + be(w, 2) + std::string(10, '\x01');
  return s;
}

// The RIFF size covers all that follows it: 4 for WEBP, 8 for the chunk's tag and length, then the
// body.
std::string webp(const std::string& chunk, const std::string& body) {
  return "RIFF" + le(4 + 8 + body.size(), 4) + "WEBP" + chunk + le(body.size(), 4) + body;
}

TEST(ImageSizeTest, TheHeaderOfEachFormatGivesItsSize) {
  struct Case {
    const char* what;
    std::string head;
    std::optional<PixelSize> size;
  };
  // WebP's extended and lossless forms store each side minus one, so 4999 stands for 5000 and 639
  // for 640; the lossless form packs both into 14 bits each. The lossy form stores 800 as it is.
  const std::vector<Case> cases = {
      {"png", png(20000, 20000), PixelSize{20000, 20000}},
      {"png claiming 2^31-1", png(2147483647, 1), PixelSize{2147483647, 1}},
      {"png cut short", png(10, 10).substr(0, 20), std::nullopt},
      {"jpeg after 60 kB of camera data", jpeg(6000, 4000, 60000), PixelSize{6000, 4000}},
      {"jpeg without a frame header", std::string("\xff\xd8\xff\xda", 4) + std::string(20, 'x'), std::nullopt},
      {"gif", "GIF89a" + le(320, 2) + le(200, 2) + std::string(3, '\0'), PixelSize{320, 200}},
      {"webp extended", webp("VP8X", std::string(4, '\0') + le(4999, 3) + le(99, 3)), PixelSize{5000, 100}},
      {"webp lossless", webp("VP8L", "\x2f" + le((639u) | (479u << 14), 4)), PixelSize{640, 480}},
      {"webp lossy", webp("VP8 ", std::string(6, '\0') + le(800, 2) + le(600, 2)), PixelSize{800, 600}},
      {"svg in pixels", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000px\" "
                        "height='200'>",
       PixelSize{30000, 200}},
      {"svg with a physical unit", "<svg width=\"210mm\" height=\"297mm\">", std::nullopt},
      {"svg in percent", "<svg width=\"100%\" height=\"100%\" viewBox=\"0 0 10 10\">", std::nullopt},
      {"svg without a size", "<svg viewBox=\"0 0 90000 90000\">", std::nullopt},
      {"stroke-width is no width", "<svg stroke-width=\"5\" height=\"5\">", std::nullopt},
      {"no image", "just some text", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = image_pixel_size(c.head);
    // Stops here on a mismatch, as the lines below read through both optionals.
    ASSERT_EQ(got.has_value(), c.size.has_value());
    if (!got) continue;
    EXPECT_EQ(got->width, c.size->width);
    EXPECT_EQ(got->height, c.size->height);
  }
}

}  // namespace
}  // namespace brevaan::base
