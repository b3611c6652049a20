// The appearance preview against the export of the same invoice: the sample
// reaches the typesetter as the export's own document (markup, logo, fonts)
// for every layout and choice the page makes; the typesetter's picture of it
// matches the exported PDF's page pixel for pixel (within what two
// rasterisers disagree on); a font that is not cached is reported and never
// fetched; only the preview shows the logo placeholder.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/sha256.h"
#include "pdf/export.h"
#include "pdf/layouts_support.h"
#include "pdf/preview.h"
#include "pdf_support.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;

// Noon on 2 March 2026 (UTC), so the local date is the same day everywhere.
clock::TimePoint march_second() { return std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + std::chrono::hours(12); }

// Keeps every request and answers a stand-in document of the kind asked.
class RecordingTypesetter final : public pdf::Typesetter {
 public:
  std::vector<pdf::TypesetRequest> requests;
  pdf::TypesetResult typeset(const pdf::TypesetRequest& request) override {
    requests.push_back(request);
    pdf::TypesetResult out;
    (request.output == pdf::TypesetOutput::Svg ? out.svg : out.pdf) =
        request.output == pdf::TypesetOutput::Svg ? "<svg/>" : "%PDF-1.7";
    out.pages = 1;
    return out;
  }
};

class InvoicePreviewTest : public PdfHomeTest {
 protected:
  pdf::Typesetter& typesetter() {
    static pdf::NodeTypesetter ts;  // one helper for the suite, as in the program
    return ts;
  }
  // The company of the layout tests with the page's choices.
  static Company chosen(const std::string& layout, OptText logo = std::nullopt) {
    Company c = pdf_fixture::company();
    c.invoice_template = layout;
    c.logo_path = std::move(logo);
    c.invoice_font.reset();
    return c;
  }
  clock::ScopedFixedClock pinned_{march_second()};
};

TEST_F(InvoicePreviewTest, TheSampleIsDatedTodayDueInTwoWeeksWithTheCoresTotals) {
  Company c = chosen("modern");
  c.default_payment_term = 30;
  const pdf::InvoicePdfData d = pdf::sample_invoice_pdf_data(c);
  EXPECT_EQ(d.invoice.invoice_date, "2026-03-02");
  EXPECT_EQ(d.invoice.due_date, "2026-03-16");
  EXPECT_EQ(d.invoice.invoice_number, "INV-2026-0001");
  ASSERT_EQ(d.lines.size(), 3u);
  EXPECT_EQ(d.lines[0].total, 68000);
  // 21 % of 680,00 and 150,00, 9 % of 25,00.
  EXPECT_EQ(d.invoice.subtotal, 85500);
  EXPECT_EQ(d.invoice.vat_total, 14280 + 3150 + 225);
  EXPECT_EQ(d.invoice.total, 85500 + 14280 + 3150 + 225);
  EXPECT_EQ(d.company, c);

  // The term printed is the one its dates give, not the company's 30 days.
  RecordingTypesetter fake;
  ASSERT_TRUE(pdf::render_invoice_preview(fake, c));
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_NE(fake.requests[0].source.find("14 dagen"), std::string::npos);
  EXPECT_EQ(fake.requests[0].source.find("30 dagen"), std::string::npos);
}

TEST_F(InvoicePreviewTest, ThePreviewIsTheExportsOwnDocumentForEveryLayoutAndChoice) {
  write_file(attachments() / "logo.png", png_bytes(8, 4));
  write_file(attachments() / "logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"/>");
  struct Case {
    std::string layout;
    OptText logo;
    bool hide = false;
    std::string alignment = "left";
    std::string primary = "#3b82f6";
  };
  std::vector<Case> cases;
  for (const char* layout : pdf_fixture::kLayouts) {
    cases.push_back({layout, "attachments/logo.png"});
    cases.push_back({layout, "attachments/logo.svg", true, "right", "#d81b60"});
    cases.push_back({layout, std::nullopt, false, "center", "#ABCDEF"});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.layout + " " + k.logo.value_or("no logo") + " " + k.alignment);
    Company c = chosen(k.layout, k.logo);
    c.hide_company_name_in_invoice = k.hide;
    c.logo_alignment = k.alignment;
    c.logo_size = 120;
    c.primary_color = k.primary;
    RecordingTypesetter fake;
    auto preview = pdf::render_invoice_preview(fake, c);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->image, "data:image/svg+xml;base64," + base::base64_encode("<svg/>"));
    EXPECT_TRUE(preview->font_available);
    ASSERT_TRUE(pdf::render_invoice_pdf(fake, pdf::sample_invoice_pdf_data(c), (root() / "sample.pdf").string()));
    ASSERT_EQ(fake.requests.size(), 2u);
    const pdf::TypesetRequest& shown = fake.requests[0];
    const pdf::TypesetRequest& exported = fake.requests[1];
    EXPECT_EQ(shown.output, pdf::TypesetOutput::Svg);
    EXPECT_EQ(exported.output, pdf::TypesetOutput::Pdf);
    ASSERT_EQ(shown.files.size(), k.logo ? 1u : 0u);
    ASSERT_EQ(exported.files.size(), shown.files.size());
    if (k.logo) {
      EXPECT_EQ(shown.files[0].path, exported.files[0].path);
      EXPECT_EQ(shown.files[0].bytes, exported.files[0].bytes);
      EXPECT_EQ(shown.files[0].bytes, read_file(data() / *k.logo));
    }
    EXPECT_EQ(shown.fonts, exported.fonts);
    EXPECT_EQ(shown.fallback_fonts, exported.fallback_fonts);
    // Only the minimal layout has a logo place that a document without a logo leaves empty.
    if (k.layout == "minimal" && !k.logo) {
      EXPECT_NE(shown.source.find("LOGO"), std::string::npos);
      EXPECT_EQ(exported.source.find("LOGO"), std::string::npos);
    } else {
      EXPECT_EQ(shown.source, exported.source);
      EXPECT_EQ(exported.source.find("LOGO"), std::string::npos);
    }
  }
}

TEST_F(InvoicePreviewTest, AFontNotCachedIsReportedAndNeverFetched) {
  Company c = chosen("classic");
  c.invoice_font = "roboto";
  RecordingTypesetter fake;
  auto preview = pdf::render_invoice_preview(fake, c);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_FALSE(preview->font_available);
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_TRUE(fake.requests[0].fonts.empty());
  // A fetch makes the cache folder first: nothing was tried.
  EXPECT_FALSE(fs::exists(data() / "fonts"));

  // A font of two static files, in the cache: the preview sets the document in it.
  const fs::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  const fs::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
  if (!fs::exists(regular) || !fs::exists(bold)) GTEST_SKIP() << "needs fonts-dejavu-core (scripts/setup.sh)";
  fs::create_directories(data() / "fonts" / "invoice");
  write_file(data() / "fonts" / "invoice" / "ibm-plex-serif.ttf", read_file(regular));
  write_file(data() / "fonts" / "invoice" / "ibm-plex-serif-1.ttf", read_file(bold));
  c.invoice_font = "ibm-plex-serif";
  preview = pdf::render_invoice_preview(fake, c);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_TRUE(preview->font_available);
  ASSERT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(fake.requests[1].fonts, (std::vector<pdf::FontBytes>{read_file(regular), read_file(bold)}));
  EXPECT_NE(fake.requests[1].source.find("IBM Plex Serif"), std::string::npos);
}

// RGB pixels of SVG pictures as Chromium draws them: each picture's first A4
// page scaled into width x height.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

std::string find_chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

std::vector<Picture> draw_in_chromium(const std::vector<std::string>& images, int width, int height,
                                      const fs::path& work) {
  std::string html = "<!doctype html><html><body>";
  for (size_t i = 0; i < images.size(); ++i) {
    html += "<img id=\"i" + std::to_string(i) + "\" src=\"" + images[i] + "\"><pre id=\"p" + std::to_string(i) +
            "\"></pre>";
  }
  html += "<script>\nfunction draw(i) {\n  const img = document.getElementById('i' + i);\n"
          "  const c = document.createElement('canvas'); c.width = " + std::to_string(width) +
          "; c.height = " + std::to_string(height) +
          ";\n  const g = c.getContext('2d'); g.fillStyle = '#fff'; g.fillRect(0, 0, c.width, c.height);\n"
          "  g.drawImage(img, 0, 0, img.naturalWidth, img.naturalWidth * 297 / 210, 0, 0, c.width, c.height);\n"
          "  const d = g.getImageData(0, 0, c.width, c.height).data; let s = '';\n"
          "  for (let k = 0; k < d.length; k += 4) s += (0x1000000 + (d[k] << 16) + (d[k + 1] << 8) + d[k + 2]).toString(16).slice(1);\n"
          "  document.getElementById('p' + i).textContent = s;\n}\n"
          "window.onload = () => { for (let i = 0; i < " + std::to_string(images.size()) + "; ++i) draw(i); };\n"
          "</script></body></html>";
  const fs::path page = work / "pictures.html";
  write_file(page, html);
  const std::string dom = run_tool(find_chromium() + " --headless --no-sandbox --disable-gpu --user-data-dir=" +
                                   (work / "chromium").string() + " --dump-dom file://" + page.string() +
                                   " 2>/dev/null");
  std::vector<Picture> out;
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string open = "<pre id=\"p" + std::to_string(i) + "\">";
    const size_t at = dom.find(open);
    if (at == std::string::npos) return {};
    const size_t from = at + open.size();
    const size_t to = dom.find('<', from);
    const std::string hex = dom.substr(from, to - from);
    if (hex.size() != static_cast<size_t>(width) * height * 6) return {};
    Picture p{width, height, {}};
    p.rgb.reserve(hex.size() / 2);
    for (size_t k = 0; k < hex.size(); k += 2)
      p.rgb.push_back(static_cast<unsigned char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    out.push_back(std::move(p));
  }
  return out;
}

// The share of pixels of either picture that no pixel of the other matches
// within `tolerance` in every channel, at the same place or one pixel away
// (two rasterisers place an anti-aliased edge a pixel apart).
double differing(const PdfRaster& pdf, const Picture& picture, int tolerance = 64) {
  const int w = pdf.width, h = pdf.height;
  auto px = [w](const std::vector<unsigned char>& rgb, int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
  auto unmatched = [&](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t off = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = px(a, x, y);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy) {
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
            const unsigned char* q = px(b, qx, qy);
            found = std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
                    std::abs(p[2] - q[2]) <= tolerance;
          }
        }
        off += !found;
      }
    }
    return off;
  };
  const size_t off = unmatched(pdf.rgb, picture.rgb) + unmatched(picture.rgb, pdf.rgb);
  return static_cast<double>(off) / static_cast<double>(2 * w * h);
}

TEST_F(InvoicePreviewTest, ThePictureShowsWhatThePdfPrints) {
  if (find_chromium().empty()) GTEST_SKIP() << "needs chromium (scripts/setup.sh)";
  write_file(attachments() / "logo.png", png_bytes(40, 20));
  struct Case {
    std::string layout;
    OptText logo;
    std::string primary;
    bool prints_term;
    int pages = 1;  // 2: a company address long enough for a second page
  };
  const std::vector<Case> cases = {
      {"bold", "attachments/logo.png", "#d81b60", true},
      {"studio", std::nullopt, "#6B46C1", true},
      {"minimal", "attachments/logo.png", "#171717", true},
      // A sample of two pages shows its first, not the second page's
      // background over it.
      {"classic", "attachments/logo.png", "#1e40af", true, 2},
  };
  std::vector<PdfRaster> pdfs;
  std::vector<std::string> images;
  for (const Case& k : cases) {
    Company c = chosen(k.layout, k.logo);
    c.primary_color = k.primary;
    c.default_payment_term = 30;
    if (k.pages == 2) {
      c.address.clear();
      for (int i = 1; i <= 60; ++i) c.address += "Adresregel " + std::to_string(i) + "\n";
    }
    auto preview = pdf::render_invoice_preview(typesetter(), c);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->pages > 1, k.pages > 1);
    images.push_back(preview->image);
    const fs::path pdf = root() / (k.layout + ".pdf");
    ASSERT_TRUE(pdf::render_invoice_pdf(typesetter(), pdf::sample_invoice_pdf_data(c), pdf.string()));
    auto pages = pdf_rasters(pdf, 40, root());
    ASSERT_EQ(static_cast<int>(pages.size()), preview->pages);
    pdfs.push_back(std::move(pages[0]));
    // The term the preview shows is the PDF's: the one its dates give.
    if (k.prints_term) {
      EXPECT_NE(pdf_text(pdf).find("14 dagen"), std::string::npos) << pdf_text(pdf);
    }
  }
  // Controls: the bold layout in another primary colour, and without its
  // logo, must not pass for the first.
  Company other = chosen("bold", "attachments/logo.png");
  other.primary_color = "#0f766e";
  Company logoless = chosen("bold");
  logoless.primary_color = "#d81b60";
  for (const Company& c : {other, logoless}) {
    auto control = pdf::render_invoice_preview(typesetter(), c);
    ASSERT_TRUE(control) << control.error();
    images.push_back(control->image);
  }

  const auto pictures = draw_in_chromium(images, pdfs[0].width, pdfs[0].height, root());
  ASSERT_EQ(pictures.size(), images.size()) << "Chromium drew no pictures";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].layout);
    ASSERT_EQ(pdfs[i].width, pictures[i].width);
    ASSERT_EQ(pdfs[i].height, pictures[i].height);
    EXPECT_LT(differing(pdfs[i], pictures[i]), 0.004);
  }
  EXPECT_GT(differing(pdfs[0], pictures[cases.size()]), 0.2);
  EXPECT_GT(differing(pdfs[0], pictures[cases.size() + 1]), 0.01);
}

TEST_F(InvoicePreviewTest, AnEngineFailureIsTheExportsText) {
  pdf::NodeTypesetterOptions broken;
  broken.node = "/bin/false";
  pdf::NodeTypesetter none(broken);
  auto preview = pdf::render_invoice_preview(none, chosen("modern"));
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error(), pdf::kPdfTypesetterUnavailableText);
}

}  // namespace
}  // namespace brevaan::pdf_tests
