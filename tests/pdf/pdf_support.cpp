/*
 * Runs poppler's command-line tools on a PDF and turns what they print or write into counts,
 * words, text runs and pixels that a test can compare, with a temporary home as the place to work
 * in. Every reader builds a command line with the path quoted, hands it to run_tool and scans the
 * returned string itself, except the rasteriser, which reads back the picture files its tool
 * leaves in a folder. The scanners walk from one tag to the next and attach words or runs to the
 * page opened last, so they rely on page tags coming first. The PNG writer at the end stands apart
 * and builds its picture byte by byte without an image library.
 */
#include "pdf_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace brevaan::pdf_tests {

namespace fs = std::filesystem;

void PdfHomeTest::SetUp() {
  home_.emplace("brevaan-pdf");
  // root_ has to be set before the lines below, because attachments() and data() are derived from
  // it. Creating the attachments folder creates the data folder above it as well.
  root_ = home_->root();
  fs::create_directories(attachments());
  fs::create_directories(root_ / "config" / "nl.tarvik.brevaan");
  write_file(root_ / "config" / "nl.tarvik.brevaan" / "config.json",
             "{\"data_path\": \"" + data().string() + "\", \"initialized\": true}");
}

void PdfHomeTest::TearDown() {
  home_.reset();
}

namespace {
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
}  // namespace

std::string pdf_text(const fs::path& pdf) { return run_tool("pdftotext -layout " + quoted(pdf) + " - 2>/dev/null"); }
std::string pdf_fonts(const fs::path& pdf) { return run_tool("pdffonts " + quoted(pdf) + " 2>/dev/null"); }
std::string pdf_info(const fs::path& pdf) { return run_tool("pdfinfo " + quoted(pdf) + " 2>/dev/null"); }

size_t pdf_page_count(const fs::path& pdf) {
  const std::string info = pdf_info(pdf);
  const size_t at = info.find("\nPages:");
  // The match includes the line break, so only a line that starts with "Pages:" counts. Adding 8
  // skips those seven characters and one blank, and stoul skips further blanks and stops after the
  // digits. No such line gives 0.
  return at == std::string::npos ? 0 : std::stoul(info.substr(at + 8));
}

int pdf_image_count(const fs::path& pdf) {
  std::string list = run_tool("pdfimages -list " + quoted(pdf) + " 2>/dev/null");
  int lines = 0;
  for (char c : list) lines += c == '\n';
  // Five lines mean three images and two lines mean none; fewer than two give -1, which keeps a
  // failed run apart from a PDF without images.
  return lines >= 2 ? lines - 2 : -1;  // two header lines
}

std::string PdfPage::text() const {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w.text;
  }
  return out;
}

namespace {

// The blank before the name stops a match on the tail of a longer attribute name. For xMin the
// value starts 4 + 3 characters after that blank, and strtod stops at the closing quote. A missing
// attribute reads as 0.
double attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return 0;
  return std::strtod(tag.c_str() + at + name.size() + 3, nullptr);
}

std::string html_text(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      for (auto [entity, ch] : {std::pair<std::string_view, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                {"&quot;", '"'}, {"&apos;", '\''}}) {
        if (s.substr(i, entity.size()) == entity) {
          out += ch;
          // The loop's own ++i takes the last step past the entity. Decoded characters are not
          // scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
          i += entity.size() - 1;
          goto next;
        }
      }
    }
    out += s[i];
  next:;
  }
  return out;
}

}  // namespace

std::vector<PdfPage> pdf_pages(const fs::path& pdf) {
  const std::string html = run_tool("pdftotext -bbox " + quoted(pdf) + " - 2>/dev/null");
  std::vector<PdfPage> pages;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    const size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = html.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      pages.push_back({attribute(tag, "width"), attribute(tag, "height"), {}});
    } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
      const size_t close = html.find("</word>", end);
      PdfWord w{attribute(tag, "xMin"), attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax"),
                html_text(std::string_view(html).substr(end + 1, close - end - 1))};
      pages.back().words.push_back(std::move(w));
    }
    at = end + 1;
  }
  return pages;
}

namespace {

// The value of `name="…"` in an XML start tag.
std::string xml_attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// Element text without its tags, the XML escapes read.
std::string inner_text(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '<') {
      // Leaves i on the closing bracket, which the loop's ++i then passes. A tag that never closes
      // ends the text there.
      i = xml.find('>', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (xml[i] == '&') {
      const size_t end = xml.find(';', i);
      const std::string entity = end == std::string::npos ? "" : xml.substr(i + 1, end - i - 1);
      const char* plain = entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" : entity == "quot" ? "\"" : entity == "apos" ? "'" : nullptr;
      if (plain) {
        out += plain;
        i = end;
        continue;
      }
    }
    // An ampersand that starts none of the five known escapes also lands here and is kept as
    // written.
    out += xml[i];
  }
  return out;
}

}  // namespace

std::vector<std::vector<PdfTextRun>> pdf_text_runs(const fs::path& pdf) {
  // Zoom 1 keeps the boxes in points instead of enlarging them.
  const std::string xml = run_tool("pdftohtml -xml -i -stdout -zoom 1 " + quoted(pdf) + " 2>/dev/null");
  std::vector<std::vector<PdfTextRun>> pages;
  std::map<std::string, PdfTextRun> fonts;  // by id: size and colour
  for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos;) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = xml.substr(at, end - at + 1);
    if (tag.rfind("<page ", 0) == 0) {
      pages.emplace_back();
    } else if (tag.rfind("<fontspec ", 0) == 0) {
      PdfTextRun f;
      f.size = std::stod(xml_attribute(tag, "size"));
      const std::string colour = xml_attribute(tag, "color");  // #rrggbb
      // "#1e40af" gives 30, 64 and 175, read from offsets 1, 3 and 5. A value that is not seven
      // characters long leaves the run black.
      for (int c = 0; c < 3 && colour.size() == 7; ++c) f.rgb[c] = std::stoi(colour.substr(1 + 2 * c, 2), nullptr, 16);
      fonts[xml_attribute(tag, "id")] = f;
    } else if (tag.rfind("<text ", 0) == 0 && !pages.empty()) {
      const size_t close = xml.find("</text>", end);
      if (close == std::string::npos) break;
      const std::string body = xml.substr(end + 1, close - end - 1);
      // Starts from a copy of the font's entry, so size and colour are already filled in. An id
      // with no fontspec before it gives a default entry: size 0 and black.
      PdfTextRun r = fonts[xml_attribute(tag, "font")];
      r.x0 = std::stod(xml_attribute(tag, "left"));
      r.y0 = std::stod(xml_attribute(tag, "top"));
      r.x1 = r.x0 + std::stod(xml_attribute(tag, "width"));
      r.y1 = r.y0 + std::stod(xml_attribute(tag, "height"));
      r.bold = body.find("<b>") != std::string::npos;
      r.text = inner_text(body);
      pages.back().push_back(r);
      // Continues at the closing tag, so the tags inside the run are not visited again.
      at = close;
      continue;
    }
    at = end;
  }
  return pages;
}

std::vector<PdfRaster> pdf_rasters(const fs::path& pdf, int dpi, const fs::path& work, bool antialias) {
  const fs::path prefix = work / "raster";
  std::error_code ec;
  // Clears the pictures of an earlier call with the same folder; otherwise a shorter PDF would
  // pick up the longer one's remaining pages.
  for (const auto& e : fs::directory_iterator(work, ec))
    if (e.path().filename().string().rfind("raster-", 0) == 0) fs::remove(e.path(), ec);
  run_tool("pdftoppm -r " + std::to_string(dpi) + (antialias ? "" : " -aa no -aaVector no") + " " + quoted(pdf) + " " +
           quoted(prefix));
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(work, ec))
    if (e.path().filename().string().rfind("raster-", 0) == 0) files.push_back(e.path());
  // raster-1.ppm ... raster-10.ppm: by page number, not by name
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    auto n = [](const fs::path& p) { return std::stoi(p.stem().string().substr(p.stem().string().rfind('-') + 1)); };
    return n(a) < n(b);
  });
  std::vector<PdfRaster> out;
  for (const auto& f : files) {
    const std::string bytes = read_file(f);
    size_t pos = 0;
    auto token = [&]() {
      while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
      const size_t start = pos;
      while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
      return bytes.substr(start, pos - start);
    };
    if (token() != "P6") continue;
    PdfRaster r;
    r.width = std::stoi(token());
    r.height = std::stoi(token());
    token();
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
    // pixel bytes that happen to have a whitespace value.
    ++pos;
    // A point is 1/72 inch, so 144 dpi gives 2 pixels per point.
    r.scale = dpi / 72.0;
    r.rgb.assign(bytes.begin() + static_cast<long>(pos), bytes.end());
    // A picture with fewer than three bytes per pixel is left out, because PdfRaster::at() does no
    // bounds check. The result is then shorter than the PDF's page count.
    if (r.rgb.size() < static_cast<size_t>(r.width) * r.height * 3) continue;
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

uint32_t crc32_of(const std::string& data) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : data) {
    c ^= b;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

// The modulus keeps both sums within 16 bits, so they fit side by side. The single byte 97 makes a
// and b both 98, giving 0x00620062.
uint32_t adler32_of(const std::string& data) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string png_bytes(int w, int h) {
  // The length counts the data alone, while the checksum covers the type and the data.
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::string td = std::string(type, 4) + data;
    out += td;
    be32(out, crc32_of(td));
  };
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Each row starts with a filter byte, 0 for unfiltered, so the default 4 x 4 picture has 4 *
    // (1 + 12) = 52 raw bytes.
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += std::string("\xff\x00\x00", 3);
  }
  // A zlib stream of one stored block (raw stays far below 64 KiB here).
  std::string z("\x78\x01\x01", 3);
  // A stored block gives its length low byte first, followed by the complement: 52 becomes 34 00
  // cb ff in hex. The 16-bit field limits raw to 65535 bytes.
  uint16_t len = static_cast<uint16_t>(raw.size());
  z += static_cast<char>(len & 0xff);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xff);
  z += static_cast<char>((~len >> 8) & 0xff);
  z += raw;
  // The checksum is taken over the uncompressed rows and, unlike the block length, is written high
  // byte first.
  be32(z, adler32_of(raw));
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(w));
  be32(ihdr, static_cast<uint32_t>(h));
  // Eight bits per channel, colour type RGB, then the standard compression and filter methods and
  // no interlacing. The explicit length keeps the zero bytes, at which a plain literal would end.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace brevaan::pdf_tests
