// Build step: writes the product logo as PNG files.
//
//   write_icons OUT_DIR SIZE...        -> OUT_DIR/<SIZE>x<SIZE>/nl.tarvik.brevaan.png
//   write_icons --file OUT.png SIZE    -> one file
//
// The PNGs use stored (uncompressed) deflate blocks, so no compression
// library is needed. (The .cc extension keeps this program out of the core.)
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "manifest/icon.h"

namespace {

// Computes the CRC-32 bit by bit, low bit first, without a lookup table. The inversion on entry
// and exit lets an earlier result be passed back in as `crc` to continue over more data.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, the order that both PNG fields and the zlib checksum use.
void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// `type` must hold at least four characters. The length written counts `data` alone, while the CRC
// covers the type and the data.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

std::string encode_png(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&rgba[size_t(y) * w * 4]), size_t(w) * 4);
  }
  std::string z = "\x78\x01";
  size_t pos = 0;
  // A stored block holds at most 65535 bytes, so large images need several. At size 512, `raw` is
  // 512 * 2049 = 1049088 bytes: 16 full blocks, then one of 528 marked as last.
  do {
    size_t len = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + len == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(len & 0xff);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xff);
    z += static_cast<char>((~len >> 8) & 0xff);
    z.append(raw, pos, len);
    pos += len;
  } while (pos < raw.size());
  // Adler-32 over the unpacked rows, not over the block headers; it closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

bool write(const std::filesystem::path& path, uint32_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << encode_png(brevaan::manifest::render_logo(size), size, size);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--file") {
    return write(argv[2], static_cast<uint32_t>(std::stoul(argv[3]))) ? 0 : 1;
  }
  if (argc < 3) {
    std::cerr << "usage: write_icons OUT_DIR SIZE... | write_icons --file OUT.png SIZE\n";
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    uint32_t size = static_cast<uint32_t>(std::stoul(argv[i]));
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    if (!write(std::filesystem::path(argv[1]) / dir / "nl.tarvik.brevaan.png", size)) return 1;
  }
  return 0;
}
