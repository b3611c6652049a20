#include "typesetter/font_table.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace brevaan::pdf {

namespace {

constexpr std::array<std::string_view, 1> kRoboto{"ofl/roboto/Roboto%5Bwdth,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kNewsreader{"ofl/newsreader/Newsreader%5Bopsz,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kRecursive{"ofl/recursive/Recursive%5BCASL,CRSV,MONO,slnt,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kPlexSans{"ofl/ibmplexsans/IBMPlexSans%5Bwdth,wght%5D.ttf"};
constexpr std::array<std::string_view, 2> kPlexSerif{"ofl/ibmplexserif/IBMPlexSerif-Regular.ttf",
                                                     "ofl/ibmplexserif/IBMPlexSerif-Bold.ttf"};
constexpr std::array<std::string_view, 1> kSourceSans{"ofl/sourcesans3/SourceSans3%5Bwght%5D.ttf"};
constexpr std::array<std::string_view, 1> kSourceSerif{"ofl/sourceserif4/SourceSerif4%5Bopsz,wght%5D.ttf"};

const std::array<InvoiceFont, 7> kFonts{{
    {"roboto", "Roboto", kRoboto},
    {"newsreader", "Newsreader", kNewsreader},
    {"recursive", "Recursive", kRecursive},
    {"ibm-plex-sans", "IBM Plex Sans", kPlexSans},
    {"ibm-plex-serif", "IBM Plex Serif", kPlexSerif},
    {"source-sans-3", "Source Sans 3", kSourceSans},
    {"source-serif-4", "Source Serif 4", kSourceSerif},
}};

}  // namespace

std::span<const InvoiceFont> invoice_fonts() { return kFonts; }

std::optional<std::string_view> invoice_font_table(std::string_view id) {
  for (const auto& f : kFonts)
    if (f.id == id) return f.family;
  return std::nullopt;
}

std::span<const std::string_view> fallback_font_families() {
  // (The engine does not find the collection's first face, "AR PL UMing CN",
  // among the fonts it is given; the TW face covers the simplified
  // characters too.)
  static constexpr std::array<std::string_view, 6> kFamilies{
      "Libertinus Serif", "DejaVu Serif", "AR PL UMing CN", "AR PL UMing TW", "DejaVu Sans", "WenQuanYi Micro Hei"};
  return kFamilies;
}

namespace {

constexpr const char* kFallbackFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",  // fonts-dejavu-core
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",  // fonts-wqy-microhei: Chinese, Japanese, Korean
};
constexpr size_t kSymbolFiles = 4;  // the DejaVu faces

std::vector<std::string> present_files(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    struct stat st {};
    if (::stat(kFallbackFiles[i], &st) == 0 && S_ISREG(st.st_mode)) out.emplace_back(kFallbackFiles[i]);
  }
  return out;
}

// Punctuation past Latin Extended-A that the layouts and ordinary Dutch
// text use, all in Libertinus Serif: dashes, quotes, daggers, bullet,
// ellipsis, per mille, angle quotes, the euro, the trade mark and the
// zero-width space that long words are broken with.
bool common_punctuation(char32_t c) {
  switch (c) {
    case 0x200B: case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
    case 0x201E: case 0x2020: case 0x2021: case 0x2022: case 0x2026: case 0x2030: case 0x2039: case 0x203A:
    case 0x20AC: case 0x2122:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string> fallback_font_files() { return present_files(std::size(kFallbackFiles)); }

FallbackNeed fallback_need(std::string_view text) {
  FallbackNeed need = FallbackNeed::None;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      // Markup is mostly ASCII: eight bytes at a time while none is more.
      ++p;
      while (end - p >= 8) {
        uint64_t eight;
        std::memcpy(&eight, p, 8);
        if (eight & 0x8080808080808080ull) break;
        p += 8;
      }
      continue;
    }
    size_t n = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 0;
    if (n == 0 || static_cast<size_t>(end - p) < n) return FallbackNeed::All;
    char32_t c = *p & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return FallbackNeed::All;
      c = c << 6 | (p[i] & 0x3F);
    }
    p += n;
    if (c <= 0x17F || common_punctuation(c)) continue;
    // Latin Extended-B to Georgian, Latin and Greek Extended, and the
    // symbol blocks up to Miscellaneous Symbols and Arrows: DejaVu's.
    // Anything else, the CJK blocks among it, may need the CJK faces.
    const bool symbols = c <= 0x10FF || (c >= 0x1E00 && c <= 0x2BFF);
    if (!symbols) return FallbackNeed::All;
    need = FallbackNeed::Symbols;
  }
  return need;
}

std::vector<std::string> fallback_font_files(std::string_view text) {
  switch (fallback_need(text)) {
    case FallbackNeed::None: return {};
    case FallbackNeed::Symbols: return present_files(kSymbolFiles);
    case FallbackNeed::All: break;
  }
  return fallback_font_files();
}

}  // namespace brevaan::pdf
