/*
 * Maps a stored font id to its family name through constant tables, and supplies the fallback
 * families and their files. The lookups hand out views into static storage, which stay valid as
 * long as the program runs. Only fallback_font_files touches the file system, asking it anew on
 * each call, so its result can change between calls.
 */
#include "pdf/font_table.h"

#include <sys/stat.h>

#include <array>

namespace brevaan::pdf {

namespace {

// Percent-encoded: %5B and %5D stand for [ and ], so this path names Roboto[wdth,wght].ttf.
constexpr std::array<std::string_view, 1> kRoboto{"ofl/roboto/Roboto%5Bwdth,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kNewsreader{"ofl/newsreader/Newsreader%5Bopsz,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kRecursive{"ofl/recursive/Recursive%5BCASL,CRSV,MONO,slnt,wght%5D.ttf"};
constexpr std::array<std::string_view, 1> kPlexSans{"ofl/ibmplexsans/IBMPlexSans%5Bwdth,wght%5D.ttf"};
constexpr std::array<std::string_view, 2> kPlexSerif{"ofl/ibmplexserif/IBMPlexSerif-Regular.ttf",
                                                     "ofl/ibmplexserif/IBMPlexSerif-Bold.ttf"};
constexpr std::array<std::string_view, 1> kSourceSans{"ofl/sourcesans3/SourceSans3%5Bwght%5D.ttf"};
constexpr std::array<std::string_view, 1> kSourceSerif{"ofl/sourceserif4/SourceSerif4%5Bopsz,wght%5D.ttf"};

// The declared size must match the rows: a missing row would leave an entry with an empty id,
// which a lookup of "" would then find.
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
  // Exact, case-sensitive comparison: "roboto" gives "Roboto", while "Roboto" gives nothing.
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
  // The span only points at the array, which therefore has to be static.
  return kFamilies;
}

std::vector<std::string> fallback_font_files() {
  static const char* const kFiles[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",  // fonts-dejavu-core
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",  // fonts-wqy-microhei: Chinese, Japanese, Korean
  };
  std::vector<std::string> out;
  for (const char* f : kFiles) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; a directory or a failed
    // call skips the entry. The result keeps the list's order and may be empty.
    if (::stat(f, &st) == 0 && S_ISREG(st.st_mode)) out.emplace_back(f);
  }
  return out;
}

}  // namespace brevaan::pdf
