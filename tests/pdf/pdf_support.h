// Shared pieces of the PDF tests: a temporary home with a data folder that
// config.json points at, files written into it, and poppler's tools to read
// the PDFs the real typesetter made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/isolated_home.h"
#include "support/tools.h"

namespace brevaan::pdf_tests {

class PdfHomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path data() const { return root_ / "administratie"; }
  std::filesystem::path attachments() const { return data() / "attachments"; }

 private:
  std::filesystem::path root_;
  std::optional<testing::IsolatedHome> home_;
};

using testing::write_file;
using testing::read_file;

using testing::run_tool;
std::string pdf_text(const std::filesystem::path& pdf);   // pdftotext -layout
std::string pdf_fonts(const std::filesystem::path& pdf);  // pdffonts
std::string pdf_info(const std::filesystem::path& pdf);   // pdfinfo
size_t pdf_page_count(const std::filesystem::path& pdf);  // its "Pages:"
int pdf_image_count(const std::filesystem::path& pdf);    // pdfimages -list

// The words of each page with their boxes in points from the top left
// (pdftotext -bbox).
struct PdfWord {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};
struct PdfPage {
  double width = 0, height = 0;
  std::vector<PdfWord> words;
  std::string text() const;  // the words joined with blanks
};
std::vector<PdfPage> pdf_pages(const std::filesystem::path& pdf);

// The text runs of each page as the PDF draws them (pdftohtml -xml): a box
// in points from the top left, the font's size and weight, and the fill
// colour the PDF sets for the text.
struct PdfTextRun {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double size = 0;  // pt
  bool bold = false;
  int rgb[3] = {0, 0, 0};
  std::string text;
};
std::vector<std::vector<PdfTextRun>> pdf_text_runs(const std::filesystem::path& pdf);

// Each page as RGB pixels at `dpi` (pdftoppm), made in `work`; without
// anti-aliasing every pixel is a colour the PDF paints, none a blend.
struct PdfRaster {
  int width = 0, height = 0;
  double scale = 1;  // pixels per point
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
std::vector<PdfRaster> pdf_rasters(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& work,
                                   bool antialias = true);

// A small valid PNG of w x h red pixels.
std::string png_bytes(int w = 4, int h = 4);

}  // namespace brevaan::pdf_tests
