// PDF export: the style of one render, the company logo, the font, and the
// compile-and-write step that every PDF goes through.
//
// The logo is read only as "attachments/<one plain file name>" in the data
// folder, through opened folder handles (no symbolic link is followed, the
// attachments folder included), and only when it is a regular file whose
// first bytes are a PNG, JPEG, GIF, WebP or SVG signature and that is not
// larger than 10 MB. Anything else — another path, a link, a named pipe, an
// empty, unrecognisable or too large file — leaves the logo out (a too large
// one with a notice on standard error); it never fails an export. The bytes read are the bytes the engine
// gets: the engine's file root holds nothing else.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image_size.h"
#include "pdf_data/loaders.h"
#include "records/records.h"
#include "records/result.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf {

struct PdfLogo {
  std::string path;           // the company's logo_path as stored
  OptText format;             // set only when the signature and the extension disagree
  std::string bytes;          // the file's content
};

struct PdfStyle {
  std::string primary_color;    // default "#3b82f6"
  std::string secondary_color;  // default "#1e293b"
  std::string accent_color;     // default "#10b981"
  std::string template_id;      // default "modern"
  std::optional<PdfLogo> logo;
};

struct PdfFont {
  std::string font_id;
  std::vector<FontBytes> files;  // the font's file contents, in table order
};

inline constexpr const char* kDefaultPrimaryColor = "#3b82f6";
inline constexpr const char* kDefaultSecondaryColor = "#1e293b";
inline constexpr const char* kDefaultAccentColor = "#10b981";
inline constexpr const char* kDefaultTemplate = "modern";
// The log's line of a file that could not be written (the system's text
// follows); the user reads kPdfWriteFailedPrefix and the reason in Dutch.
inline constexpr const char* kWriteFailedPrefix = "Failed to write PDF: ";

// What the user reads when a PDF cannot be made; the engine's or the
// system's own text goes to the log.
inline constexpr const char* kPdfTypesetFailedText =
    "De PDF kon niet worden opgemaakt. De details staan in het logbestand.";
inline constexpr const char* kPdfTypesetterUnavailableText =
    "Het opmaakprogramma voor de PDF reageerde niet of kon niet starten. Probeer het opnieuw; de details staan "
    "in het logbestand.";
inline constexpr const char* kPdfTypesetOverBoundText =
    "De PDF kon niet worden opgemaakt: het document vroeg meer tijd of geheugen dan het opmaakprogramma krijgt, "
    "en het opmaken is gestopt. Maak lange teksten korter of verdeel de regels over meer documenten.";
inline constexpr const char* kPdfWriteFailedPrefix = "De PDF kon niet worden opgeslagen: ";

// The user's text of a typesetting that failed (kPdfTypesetterUnavailableText
// when the engine could not be had, kPdfTypesetOverBoundText when the
// document took more time or memory than it is given, else
// kPdfTypesetFailedText); the engine's own text goes to the log. Every
// document kind, and the preview, answer it.
Error typeset_failure(TypesetResult typeset);

// The format a file's first bytes name ("png", "jpg", "gif", "webp", "svg"),
// or nothing.
std::optional<std::string> image_signature(std::string_view head);

// The logo and the font come from the data folder (absent: neither can be
// had); a render reads it from config.json once and hands it to both.

// A default replaces only an absent value; then the logo.
PdfStyle resolve_pdf_style(const Company& company,
                           const std::optional<std::string>& data_folder = read_data_folder());

// The company's logo as the engine is to read it; nothing on any problem.
std::optional<PdfLogo> load_pdf_logo(const Company& company,
                                     const std::optional<std::string>& data_folder = read_data_folder());

// Why the company's logo is left out of its PDFs, in the user's words
// (kLogoLeftOutTooLargeText, kLogoLeftOutUnreadableText); nothing when it
// has none or its logo is used.
inline constexpr const char* kLogoLeftOutTooLargeText =
    "Het logo staat niet in de PDF: het is groter dan 10 MB. Kies bij Uiterlijk een kleiner bestand.";
inline constexpr const char* kLogoLeftOutUnreadableText =
    "Het logo staat niet in de PDF: het bestand is er niet meer of is geen afbeelding. Kies het opnieuw bij "
    "Uiterlijk.";
// The notice of a stored logo whose header states more than
// kMaxLogoPixels a side: it is left out, so the export stays quick.
std::string logo_left_out_pixels_text(const base::PixelSize& size);
std::optional<std::string> logo_left_out_text(const Company& company,
                                              const std::optional<std::string>& data_folder = read_data_folder());

// Why the company's chosen font is not in its PDFs (kFontLeftOutText with
// the font's name): it is not in the font cache, so a PDF made now is set
// in the default faces; nothing when none is chosen or it is there.
inline constexpr const char* kFontLeftOutText =
    "Het lettertype %s staat niet in de PDF: het kon nog niet worden opgehaald, dus de PDF gebruikt het "
    "standaardlettertype. Probeer het later opnieuw met een internetverbinding.";
std::optional<std::string> font_left_out_text(const Company& company,
                                              const std::optional<std::string>& data_folder = read_data_folder());

// What a Dutch invoice must name of its seller and the company leaves
// out (address, KvK number, VAT id unless under the KOR, IBAN), as the
// export's notice: "Op deze factuur ontbreken: adres, KvK-nummer, btw-id en
// IBAN van uw bedrijf. Vul ze aan bij Instellingen."; `document` is the
// noun ("factuur", "creditnota"). Nothing when none is missing.
std::optional<std::string> missing_seller_text(const Company& company, std::string_view document);

// Notices of one export as one text, in order, absent ones left out.
std::optional<std::string> joined_notices(std::initializer_list<std::optional<std::string>> notices);

// The font of one render: the company's chosen font from the font cache in
// the data folder (fetched first when it is not there yet), or nothing — the
// engine's built-in fonts — when none is chosen or it cannot be had. With
// `fetch` false only the cache is read: nothing is fetched and a font that
// is not cached is nothing, without a notice.
std::optional<PdfFont> select_pdf_font(const OptText& invoice_font, const std::optional<std::string>& data_folder,
                                       bool fetch = true);

// The PDF with `program` as its creator (the document information and the
// XMP metadata), where the engine named itself; every byte offset stays.
// A name longer than the engine's leaves the PDF as it is.
std::string with_program_as_creator(std::string pdf, std::string_view program = "Brevaan");

// The PDF asking viewers to show its title ("Factuur F-1") in their title
// bar instead of the file's name: /DisplayDocTitle in the catalog's viewer
// preferences, the cross-reference table's offsets moved along. A file this
// cannot read (no catalog, no plain cross-reference table) stays as it is.
std::string with_title_displayed(std::string pdf);

// Typesets the markup with the font (none: the built-in fonts) and the logo as
// the document's only file, then writes the PDF to a temporary file in the
// output's folder and renames it over the output, so a failure leaves an
// existing file untouched. Errors, in Dutch (the English detail is logged):
// kPdfTypesetFailedText (the engine refused the document),
// kPdfTypesetterUnavailableText (it did not start, answer or live),
// kPdfWriteFailedPrefix + the reason.
Status compile_pdf(Typesetter& typesetter, const std::string& markup, const std::optional<PdfFont>& font,
                   const std::optional<PdfLogo>& logo, const std::string& output_path);

// compile_pdf with the markup that `markup_for` writes for the style's logo;
// when the engine rejects that document and a logo was in it (a file with an
// image signature that the engine still cannot decode), the document is made
// again without the logo. The second answer counts.
using MarkupForLogo = std::function<std::string(const std::optional<PdfLogo>& logo)>;
Status compile_pdf_with_logo(Typesetter& typesetter, const MarkupForLogo& markup_for,
                             const std::optional<PdfLogo>& logo, const std::optional<PdfFont>& font,
                             const std::string& output_path);

// The typesetter's answer for `markup_for` with the logo, and without it when
// the engine rejects the logo; compile_pdf_with_logo then writes the PDF.
TypesetResult typeset_with_logo(Typesetter& typesetter, const MarkupForLogo& markup_for,
                                const std::optional<PdfLogo>& logo, const std::optional<PdfFont>& font,
                                TypesetOutput output = TypesetOutput::Pdf);

// How one invoice render finds its font and what it makes. The export's
// render is the default; the appearance preview reads the font cache only
// (it never waits for the network), asks for the logo placeholder and for
// the SVG picture.
struct InvoiceRenderOptions {
  bool fetch_font = true;
  bool logo_placeholder = false;
  TypesetOutput output = TypesetOutput::Pdf;
};
struct InvoiceRender {
  TypesetResult typeset;
  // The company chose a font of the font table and the render could not use
  // it (not cached, or unreadable): the document is set in the default faces.
  bool font_missing = false;
};
// Style, font, document model, markup in the company's layout and compile:
// everything of an invoice's render but the writing of the file.
InvoiceRender typeset_invoice(Typesetter& typesetter, const InvoicePdfData& data,
                              const InvoiceRenderOptions& options = {});

// Style, font, document model, markup in the company's layout, compile and
// write: the whole render of one invoice or credit note. The data folder
// (logo, font cache) as the command read it, or read here from config.json.
Status render_invoice_pdf(Typesetter& typesetter, const InvoicePdfData& data, const std::string& output_path);
Status render_invoice_pdf(Typesetter& typesetter, const InvoicePdfData& data, const std::string& output_path,
                          const std::optional<std::string>& data_folder);
Status render_credit_note_pdf(Typesetter& typesetter, const CreditNotePdfData& data,
                              const std::string& output_path);
Status render_credit_note_pdf(Typesetter& typesetter, const CreditNotePdfData& data, const std::string& output_path,
                              const std::optional<std::string>& data_folder);

// A quote's render in its two halves: the markup (style, logo, font, model,
// layout), made in the command's own task, and the compile and write, which
// runs on the blocking pool.
struct OfferteRender {
  std::string markup;
  std::optional<PdfLogo> logo;
  std::optional<PdfFont> font;
  MarkupForLogo markup_for;  // the same document with another logo (or none)
};
OfferteRender prepare_offerte_pdf(const OffertePdfData& data,
                                  const std::optional<std::string>& data_folder = read_data_folder());
Status compile_offerte_pdf(Typesetter& typesetter, const OfferteRender& render, const std::string& output_path);

}  // namespace brevaan::pdf
