// The export's own steps with a real data folder and the real helper: the
// style defaults, which logo files reach the engine, and compile-and-write
// (a missing folder, an existing file kept when an export fails, a logo the
// engine cannot decode).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/export.h"
#include "pdf/layouts_support.h"
#include "pdf_support.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf_tests {
namespace {

namespace fs = std::filesystem;
using pdf::load_pdf_logo;

const std::string kJpeg = std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01", 12) + "rest";
const std::string kWebp = std::string("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00", 34);
const std::string kSvg = "\xef\xbb\xbf\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";

Company company_with_logo(OptText path) {
  Company c;
  c.logo_path = std::move(path);
  return c;
}

class PdfExportTest : public PdfHomeTest {
 protected:
  pdf::Typesetter& typesetter() {
    static pdf::NodeTypesetter ts;  // one helper for the whole suite, as in the program
    return ts;
  }
};

TEST_F(PdfExportTest, StyleDefaultsReplaceOnlyAbsentValues) {
  Company absent;
  pdf::PdfStyle s = pdf::resolve_pdf_style(absent);
  EXPECT_EQ(s.primary_color, "#3b82f6");
  EXPECT_EQ(s.secondary_color, "#1e293b");
  EXPECT_EQ(s.accent_color, "#10b981");
  EXPECT_EQ(s.template_id, "modern");
  EXPECT_FALSE(s.logo);

  Company empty;
  empty.primary_color = empty.secondary_color = empty.accent_color = empty.invoice_template = "";
  s = pdf::resolve_pdf_style(empty);
  EXPECT_EQ(s.primary_color, "");
  EXPECT_EQ(s.secondary_color, "");
  EXPECT_EQ(s.accent_color, "");
  EXPECT_EQ(s.template_id, "");
}

TEST_F(PdfExportTest, OnlyARegularAttachmentWithAnImageSignatureIsALogo) {
  write_file(data() / "brevaan.db", png_bytes());  // bytes that would pass, outside attachments/
  write_file(root() / "elders.png", png_bytes());
  fs::create_symlink(root() / "elders.png", attachments() / "link.png");
  fs::create_directory(attachments() / "map.png");
  ASSERT_EQ(::mkfifo((attachments() / "pijp.png").c_str(), 0600), 0);

  struct Case {
    OptText path;
    std::string file;  // written under attachments/ as the path's name; "" for none
    std::string bytes;
    bool placed;
    OptText format;
  };
  const std::vector<Case> cases = {
      {"attachments/logo.png", "logo.png", png_bytes(), true, std::nullopt},
      {"attachments/logo.PNG", "logo.PNG", png_bytes(), true, std::nullopt},
      {"attachments/logo.jpg", "logo.jpg", png_bytes(), true, "png"},  // PNG data in a .jpg
      {"attachments/foto.jpeg", "foto.jpeg", kJpeg, true, std::nullopt},
      {"attachments/foto.jpg", "foto.jpg", kJpeg, true, std::nullopt},
      {"attachments/foto.png", "foto.png", kJpeg, true, "jpg"},
      {"attachments/anim.gif", "anim.gif", "GIF89a\x01\x00\x01\x00", true, std::nullopt},
      {"attachments/logo.webp", "logo.webp", kWebp, true, std::nullopt},
      {"attachments/logo.svg", "logo.svg", kSvg, true, std::nullopt},
      {"attachments/logo.bmp", "logo.bmp", png_bytes(), true, "png"},
      {"attachments/plaatje.bmp", "plaatje.bmp", "BM\x36\x00\x00\x00", false, std::nullopt},
      {"attachments/leeg.png", "leeg.png", "", false, std::nullopt},
      {"attachments/kort.png", "kort.png", "\x89P", false, std::nullopt},
      {"attachments/tekst.png", "tekst.png", "geen plaatje", false, std::nullopt},
      {"attachments/weg.png", "", "", false, std::nullopt},
      {"attachments/link.png", "", "", false, std::nullopt},
      {"attachments/map.png", "", "", false, std::nullopt},
      {"attachments/pijp.png", "", "", false, std::nullopt},
      {"attachments/../brevaan.db", "", "", false, std::nullopt},
      {"attachments/sub/logo.png", "", "", false, std::nullopt},
      {"attachments\\logo.png", "", "", false, std::nullopt},
      {data().string() + "/attachments/logo.png", "", "", false, std::nullopt},
      {"brevaan.db", "", "", false, std::nullopt},
      {"", "", "", false, std::nullopt},
      {std::nullopt, "", "", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("<absent>"));
    if (!c.file.empty()) write_file(attachments() / c.file, c.bytes);
    auto logo = load_pdf_logo(company_with_logo(c.path));
    ASSERT_EQ(logo.has_value(), c.placed);
    if (!logo) continue;
    EXPECT_EQ(logo->path, *c.path);
    EXPECT_EQ(logo->format, c.format);
    EXPECT_EQ(logo->bytes, c.bytes);
  }
}

// The size decides before a byte is read: sparse files of the cap and one
// byte more, both starting with a PNG signature.
TEST_F(PdfExportTest, ALogoBeyondTenMegabytesIsLeftOut) {
  for (const auto& [name, size, placed] : {std::tuple<const char*, std::uintmax_t, bool>{"precies.png", 10u << 20, true},
                                           {"groter.png", (10u << 20) + 1, false},
                                           {"vijftig.png", 50u << 20, false}}) {
    SCOPED_TRACE(name);
    write_file(attachments() / name, png_bytes());
    fs::resize_file(attachments() / name, size);
    auto logo = load_pdf_logo(company_with_logo(std::string("attachments/") + name));
    ASSERT_EQ(logo.has_value(), placed);
    if (logo) {
      EXPECT_EQ(logo->bytes.size(), size);
    }
  }
}

TEST_F(PdfExportTest, NoLogoWhenTheAttachmentsFolderIsALinkOrTheDataFolderUnknown) {
  fs::create_directories(root() / "elders");
  write_file(root() / "elders" / "logo.png", png_bytes());
  write_file(attachments() / "logo.png", png_bytes());
  ASSERT_TRUE(load_pdf_logo(company_with_logo("attachments/logo.png")));

  fs::remove_all(attachments());
  fs::create_directory_symlink(root() / "elders", attachments());
  EXPECT_FALSE(load_pdf_logo(company_with_logo("attachments/logo.png")));

  fs::remove(root() / "config" / "nl.tarvik.brevaan" / "config.json");
  EXPECT_FALSE(load_pdf_logo(company_with_logo("attachments/logo.png")));
}

TEST_F(PdfExportTest, WritesThePdfAndAnswersTheWriteFailure) {
  fs::path out = root() / "Factuur 1.pdf";
  auto r = pdf::compile_pdf(typesetter(), "#set page(paper: \"a4\")\nFactuur", std::nullopt, std::nullopt,
                            out.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(out).substr(0, 5), "%PDF-");
  EXPECT_NE(pdf_text(out).find("Factuur"), std::string::npos);

  auto missing = pdf::compile_pdf(typesetter(), "Factuur", std::nullopt, std::nullopt,
                                  (root() / "bestaat-niet" / "f.pdf").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "De PDF kon niet worden opgeslagen: de map bestaat niet.");

  auto folder = pdf::compile_pdf(typesetter(), "Factuur", std::nullopt, std::nullopt, root().string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().rfind(pdf::kPdfWriteFailedPrefix, 0), 0u) << folder.error();
}

TEST_F(PdfExportTest, AFailedExportLeavesTheExistingFileAndNoTemporaryFile) {
  fs::path dir = root() / "uit";
  fs::create_directories(dir);
  fs::path out = dir / "factuur.pdf";
  write_file(out, "de vorige versie");
  fs::create_directories(root() / "data" / "nl.tarvik.brevaan" / "logs");

  auto r = pdf::compile_pdf(typesetter(), "#panic(\"stuk\")", std::nullopt, std::nullopt, out.string());
  ASSERT_FALSE(r.ok());
  // The user reads Dutch; the engine's own words are in the log.
  EXPECT_EQ(r.error(), pdf::kPdfTypesetFailedText);
  EXPECT_NE(read_file(root() / "data" / "nl.tarvik.brevaan" / "logs" / "brevaan.log")
                .find("[ERROR] PDF export: Typst compilation failed: panicked with: \"stuk\""),
            std::string::npos);
  EXPECT_EQ(read_file(out), "de vorige versie");

  ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
  if (::access(dir.c_str(), W_OK) != 0) {  // root writes anyway
    auto denied = pdf::compile_pdf(typesetter(), "Nieuw", std::nullopt, std::nullopt, out.string());
    EXPECT_EQ(denied.error(), "De PDF kon niet worden opgeslagen: er is geen toestemming om daar te schrijven.");
    EXPECT_EQ(read_file(out), "de vorige versie");
  }
  ::chmod(dir.c_str(), 0700);

  auto ok = pdf::compile_pdf(typesetter(), "Nieuw", std::nullopt, std::nullopt, out.string());
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(read_file(out).substr(0, 5), "%PDF-");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"factuur.pdf"});
}

TEST_F(PdfExportTest, ALogoReachesThePdfAndOneTheEngineCannotDecodeIsLeftOut) {
  auto markup_for = [](const std::optional<pdf::PdfLogo>& logo) {
    std::string m = "#set page(paper: \"a4\")\n";
    if (logo) {
      m += "#image(\"" + logo->path + "\", height: 2cm" + (logo->format ? ", format: \"" + *logo->format + "\"" : "") +
           ")\n";
    }
    return m + "Met of zonder logo";
  };
  struct Case {
    std::string name;
    std::string bytes;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"logo.png", png_bytes(), true},
      {"logo.jpg", png_bytes(), true},  // PNG data in a .jpg: the format goes along
      {"logo.webp", kWebp, true},
      {"kapot.png", png_bytes().substr(0, 40), false},  // a PNG signature, no image behind it
      {"kapot.jpg", kJpeg, false},
      {"leeg.png", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(attachments() / c.name, c.bytes);
    auto logo = load_pdf_logo(company_with_logo("attachments/" + c.name));
    fs::path out = root() / (c.name + ".pdf");
    auto r = pdf::compile_pdf_with_logo(typesetter(), markup_for, logo, std::nullopt, out.string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NE(pdf_text(out).find("Met of zonder logo"), std::string::npos);
    EXPECT_EQ(pdf_image_count(out) > 0, c.shown);
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests

namespace brevaan::pdf_tests {
namespace {

// Which fallback faces a text can reach: none for Dutch and the layouts'
// own punctuation, the symbol faces for other scripts and signs, and the
// CJK collection as well for CJK text, anything past the symbol blocks, or
// bytes that are not UTF-8.
TEST(FallbackNeed, ByTheTextsCharacters) {
  using pdf::FallbackNeed;
  const struct {
    std::string text;
    FallbackNeed need;
  } cases[] = {
      {"", FallbackNeed::None},
      {"Factuur 2026-0042 · Bankoverschrijving – €1.234,56 “ijs” … ™ ‰", FallbackNeed::None},
      {"Zoë Çelik ĳzer Łódź Œuvre ß ÿ", FallbackNeed::None},
      {"lang\u200Bwoord", FallbackNeed::None},
      {"Ωmega", FallbackNeed::Symbols},
      {"Привет", FallbackNeed::Symbols},
      {"₹ 100 ★ ✓", FallbackNeed::Symbols},
      {"Café ☕", FallbackNeed::Symbols},
      {"日本語", FallbackNeed::All},
      {"서울", FallbackNeed::All},
      {"ＡＢＣ", FallbackNeed::All},   // fullwidth forms
      {"Ω 北京", FallbackNeed::All},   // the heavier need wins
      {"🙂", FallbackNeed::All},
      {"caf\xC3", FallbackNeed::All},  // cut short
      {"\xFF", FallbackNeed::All},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::fallback_need(c.text), c.need) << c.text;
  EXPECT_TRUE(pdf::fallback_font_files("Factuur").empty());
  const std::vector<std::string> all = pdf::fallback_font_files();
  const std::vector<std::string> symbols = pdf::fallback_font_files("Ω");
  EXPECT_EQ(pdf::fallback_font_files("北京"), all);
  ASSERT_FALSE(symbols.empty());
  EXPECT_LT(symbols.size(), all.size());
  for (const std::string& f : symbols) EXPECT_EQ(f.find("wqy"), std::string::npos) << f;
}

// Passes every request to the real helper and keeps it.
class RecordingTypesetter final : public pdf::Typesetter {
 public:
  explicit RecordingTypesetter(pdf::Typesetter& engine) : engine_(engine) {}
  std::vector<pdf::TypesetRequest> requests;
  pdf::TypesetResult typeset(const pdf::TypesetRequest& request) override {
    requests.push_back(request);
    return engine_.typeset(request);
  }

 private:
  pdf::Typesetter& engine_;
};

// A document is given only the fallback faces its characters may need, and
// only a document with CJK text gets the rule that outlines CJK in strong
// text; either way it prints whole.
TEST_F(PdfExportTest, ADocumentGetsTheFallbackFacesItsTextNeeds) {
  const struct {
    const char* description;
    pdf::FallbackNeed need;
  } cases[] = {
      {"Ontwerp en bouw – fase 1", pdf::FallbackNeed::None},
      {"Ontwerp Ωmega", pdf::FallbackNeed::Symbols},
      {"Ontwerp 北京", pdf::FallbackNeed::All},
  };
  for (const auto& c : cases) {
    for (const char* layout : {"modern", "studio"}) {
      SCOPED_TRACE(std::string(c.description) + " in " + layout);
      auto d = pdf_fixture::invoice(2);
      d.company.invoice_template = layout;
      d.lines.back().description = c.description;
      RecordingTypesetter recorder(typesetter());
      const fs::path out = root() / "faces.pdf";
      ASSERT_TRUE(pdf::render_invoice_pdf(recorder, d, out.string()));
      ASSERT_EQ(recorder.requests.size(), 1u);
      const pdf::TypesetRequest& request = recorder.requests[0];
      EXPECT_EQ(request.fallback_fonts, pdf::fallback_font_files(c.description));
      EXPECT_EQ(pdf::fallback_need(request.source), c.need);
      const bool strong_rule = request.source.find("#show strong:") != std::string::npos;
      EXPECT_EQ(strong_rule, c.need == pdf::FallbackNeed::All);
      std::string text;
      for (char ch : pdf_text(out)) text += ch == '\n' ? ' ' : ch;
      EXPECT_NE(text.find(c.description), std::string::npos) << text;
    }
  }
}

// Characters beyond the document's own font print from the fixed fallback
// set and come out of the PDF's text whole, in every layout.
TEST_F(PdfExportTest, CharactersBeyondTheFontPrintAndExtractWhole) {
  const std::vector<std::string> texts = {
      "Café ☕ 日本語",              // symbols and Japanese
      "Zażółć gęślą jaźń Łódź",      // Polish
      "Καλημέρα Ελλάδα",             // Greek
      "Привет Москва",               // Cyrillic
      "İstanbul ğüşıöç Şişli",       // Turkish
      "서울 北京 ★ ✓ €",              // Korean, Chinese, symbols
  };
  auto d = pdf_fixture::invoice(1);
  d.lines.resize(texts.size(), d.lines.front());
  for (size_t i = 0; i < texts.size(); ++i) d.lines[i].description = texts[i];
  d.business.name = "Ωmega Кирилл Ltd.";
  d.company.name = "Öztürk Ağaç Łukasz";
  for (const char* layout : pdf_fixture::kLayouts) {
    d.company.invoice_template = layout;
    const fs::path out = root() / (std::string(layout) + ".pdf");
    auto r = pdf::render_invoice_pdf(typesetter(), d, out.string());
    ASSERT_TRUE(r.ok()) << layout << ": " << r.error();
    std::string text;  // blanks and line breaks as one blank: a name may wrap
    for (char c : pdf_text(out)) {
      const bool blank = c == ' ' || c == '\n' || c == '\f';
      if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
    }
    for (const auto& t : texts) EXPECT_NE(text.find(t), std::string::npos) << layout << ": " << t << "\n" << text;
    EXPECT_NE(text.find("Ωmega Кирилл Ltd."), std::string::npos) << layout;
    for (const char* word : {"Öztürk", "Ağaç", "Łukasz"})  // the side column may wrap the name
      EXPECT_NE(text.find(word), std::string::npos) << layout << ": " << word;
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests

namespace brevaan::pdf_tests {
namespace {

// The typesetter unavailable: a helper that ends at once, and one that never
// answers. Every document kind and the preview answer the same Dutch text,
// and the log keeps the engine's own words.
TEST_F(PdfExportTest, AnUnavailableTypesetterIsTheSameDutchTextForEveryKind) {
  const fs::path logs = root() / "data" / "nl.tarvik.brevaan" / "logs";
  fs::create_directories(logs);
  const fs::path ends = root() / "endt-meteen.sh";
  write_file(ends, "#!/bin/sh\nexit 3\n");
  const fs::path silent = root() / "zwijgt.sh";
  write_file(silent, "#!/bin/sh\nexec sleep 30\n");
  ::chmod(ends.c_str(), 0755);
  ::chmod(silent.c_str(), 0755);

  struct Helper {
    const char* what;
    fs::path node;
    const char* logged;
  };
  const std::vector<Helper> helpers = {
      {"exits at once", ends, "the typesetter did not start (exit status 3)"},
      {"never answers", silent, "the typesetter did not start within 1 s"},
  };
  for (const Helper& h : helpers) {
    SCOPED_TRACE(h.what);
    pdf::NodeTypesetterOptions options;
    options.node = h.node.string();
    options.start_timeout = std::chrono::milliseconds(1000);
    pdf::NodeTypesetter broken(options);
    const std::string out = (root() / "uit.pdf").string();
    const std::vector<std::pair<const char*, Status>> kinds = {
        {"invoice", pdf::render_invoice_pdf(broken, pdf_fixture::invoice(), out)},
        {"credit note", pdf::render_credit_note_pdf(broken, pdf_fixture::credit_note(), out)},
        {"quote", pdf::compile_offerte_pdf(broken, pdf::prepare_offerte_pdf(pdf_fixture::offerte()), out)},
    };
    for (const auto& [kind, status] : kinds) {
      ASSERT_FALSE(status.ok()) << kind;
      EXPECT_EQ(status.error(), pdf::kPdfTypesetterUnavailableText) << kind;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(read_file(logs / "brevaan.log").find(std::string("[ERROR] PDF export: Typst compilation failed: ") +
                                                   h.logged),
              std::string::npos);
  }
}

}  // namespace
}  // namespace brevaan::pdf_tests
