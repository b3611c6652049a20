/*
 * Turns document data into a PDF on disk: it resolves the company's style, logo and font, builds
 * the markup, has the typesetter compile it, then patches the finished bytes and writes them.
 * Invoices and credit notes run through one template in a single call, while a quote is prepared
 * first and compiled in a second step. A logo or font that cannot be used is left out and the
 * export goes on; separate functions word the notice for the user. Failures of the typesetting or
 * the writing give a Dutch text to the caller and put the detail in the log. The patching edits
 * the PDF as raw bytes, so it has to respect the offsets in the cross-reference table.
 */
#include "pdf/export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "database/attachments.h"
#include "fonts/font_cache.h"
#include "pdf/layouts.h"
#include "pdf/model.h"
#include "pdf_data/loaders.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for the negative values
  // a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects the extension in lower case. The signature check knows one name for JPEG, "jpg", so both
// spellings have to match it.
bool extension_names(const std::string& ext, const std::string& format) {
  if (format == "jpg") return ext == "jpg" || ext == "jpeg";
  return ext == format;
}

}  // namespace

// Judges by the leading bytes and ignores the file's name. An empty or short head matches nothing,
// because each comparison checks the length first.
std::optional<std::string> image_signature(std::string_view head) {
  auto starts = [&](std::string_view sig, size_t at = 0) {
    return head.size() >= at + sig.size() && head.substr(at, sig.size()) == sig;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xff\xd8\xff")) return "jpg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  // RIFF is a container other formats use too, so the name at byte 8 decides; bytes 4 to 7 hold a
  // length and are skipped.
  if (starts("RIFF") && starts("WEBP", 8)) return "webp";
  // SVG is text, so a byte order mark and white space may come first, but all within 12 bytes:
  // without a mark, "<?xml" is still seen after seven blanks and missed after eight. The test for
  // '\0' in the loop is needed because strchr also finds the terminator of its own list.
  std::string_view rest = head.substr(0, std::min<size_t>(head.size(), 12));
  if (rest.substr(0, 3) == "\xef\xbb\xbf") rest.remove_prefix(3);
  while (!rest.empty() && std::strchr("\t\n\f\r ", rest.front()) && rest.front() != '\0') rest.remove_prefix(1);
  if (rest.substr(0, 5) == "<?xml" || rest.substr(0, 4) == "<svg" || rest.substr(0, 4) == "<SVG") return "svg";
  return std::nullopt;
}

// An empty result stands both for a company without a logo and for a logo that is left out;
// logo_left_out_text tells the two apart.
std::optional<PdfLogo> load_pdf_logo(const Company& company, const std::optional<std::string>& folder) {
  if (!company.logo_path) return std::nullopt;
  const std::string& stored = *company.logo_path;
  // The form of the stored path is checked before the folder is used, so a path of another form is
  // not opened.
  if (!is_stored_attachment_path(stored)) return std::nullopt;
  if (!folder) return std::nullopt;
  // Read through the attachments folder's handle, a regular file only and
  // within the logo's size cap, which is checked before anything is read.
  auto bytes = read_stored_file(*folder, stored, kMaxLogoBytes, kLogoTooLargeText);
  if (!bytes) {
    if (bytes.error() == kLogoTooLargeText) std::fprintf(stderr, "[pdf] logo left out: %s\n", kLogoTooLargeText);
    return std::nullopt;
  }
  // Only a file that shows what it is reaches the engine: an empty file or
  // one without an image signature cannot be decoded and is left out. So is
  // one too large to draw, which would hold every export for half a minute.
  auto format = image_signature(*bytes);
  if (!format) return std::nullopt;
  if (auto over = logo_pixels_over_bound(*bytes)) {
    std::fprintf(stderr, "[pdf] logo left out: %llu x %llu pixels\n", static_cast<unsigned long long>(over->width),
                 static_cast<unsigned long long>(over->height));
    return std::nullopt;
  }
  PdfLogo logo;
  logo.path = stored;
  // The format is set only where the extension would mislead: PNG bytes stored as "logo.jpg" get
  // "png", while JPEG bytes stored as "logo.JPG" leave it unset.
  if (!extension_names(lower(file_extension(stored_file_name(stored))), *format)) logo.format = *format;
  logo.bytes = std::move(*bytes);
  return logo;
}

// Runs the real loading first and looks for a reason only when that gives nothing, so the notice
// cannot contradict load_pdf_logo. The checks are then repeated in the same order: file size,
// pixels, and the general text for whatever remains, a missing folder included.
std::optional<std::string> logo_left_out_text(const Company& company, const std::optional<std::string>& folder) {
  if (!company.logo_path) return std::nullopt;
  if (load_pdf_logo(company, folder)) return std::nullopt;
  if (folder && is_stored_attachment_path(*company.logo_path)) {
    // The size is checked before anything is read.
    auto bytes = read_stored_file(*folder, *company.logo_path, kMaxLogoBytes, kLogoTooLargeText);
    if (!bytes && bytes.error() == kLogoTooLargeText) return kLogoLeftOutTooLargeText;
    if (bytes) {
      if (auto over = logo_pixels_over_bound(*bytes)) return logo_left_out_pixels_text(*over);
    }
  }
  return kLogoLeftOutUnreadableText;
}

std::string logo_left_out_pixels_text(const base::PixelSize& size) {
  return "Het logo staat niet in de PDF: het is te groot om te tekenen (" + std::to_string(size.width) + " × " +
         std::to_string(size.height) + " pixels, hoogstens " + std::to_string(kMaxLogoPixels) + " × " +
         std::to_string(kMaxLogoPixels) + "). Kies bij Uiterlijk een kleiner bestand.";
}

namespace {

// Dashes count as blank, so a field filled with "-" to get past a form is still reported as
// missing. Empty text is blank too.
bool blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '-') return false;
  }
  return true;
}

bool blank_text(const OptText& text) { return !text || blank(std::string_view(*text)); }

}  // namespace

// Nothing is returned when all details are there. A company with is_kor set is not asked for its
// VAT number.
std::optional<std::string> missing_seller_text(const Company& company, std::string_view document) {
  std::vector<std::string> missing;
  if (blank(std::string_view(company.address))) missing.emplace_back("adres");
  if (blank_text(company.kvk_number)) missing.emplace_back("KvK-nummer");
  if (!company.is_kor && blank_text(company.vat_number)) missing.emplace_back("btw-id");
  if (blank_text(company.iban)) missing.emplace_back("IBAN");
  if (missing.empty()) return std::nullopt;
  std::string text = "Op deze " + std::string(document);
  if (missing.size() == 1) {
    text += " ontbreekt het " + missing[0] + " van uw bedrijf. Vul het aan bij Instellingen.";
    return text;
  }
  // With three missing the loop writes "adres, KvK-nummer en IBAN": the second name gets a comma
  // before it, the last one " en ". With two there is only " en ".
  text += " ontbreken: ";
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += i + 1 == missing.size() ? " en " : ", ";
    text += missing[i];
  }
  text += " van uw bedrijf. Vul ze aan bij Instellingen.";
  return text;
}

// Absent notices leave no stray space, and when all are absent the result is absent too, not an
// empty text.
std::optional<std::string> joined_notices(std::initializer_list<std::optional<std::string>> notices) {
  std::optional<std::string> all;
  for (const auto& n : notices) {
    if (!n) continue;
    if (all) *all += " ";
    else all.emplace();
    *all += *n;
  }
  return all;
}

// Each setting falls back by itself, so a company that picked only a primary colour keeps it
// beside the default others.
PdfStyle resolve_pdf_style(const Company& company, const std::optional<std::string>& data_folder) {
  PdfStyle style;
  style.primary_color = company.primary_color.value_or(kDefaultPrimaryColor);
  style.secondary_color = company.secondary_color.value_or(kDefaultSecondaryColor);
  style.accent_color = company.accent_color.value_or(kDefaultAccentColor);
  style.template_id = company.invoice_template.value_or(kDefaultTemplate);
  style.logo = load_pdf_logo(company, data_folder);
  return style;
}

// An empty result means the document goes on with the system's fonts, whether no font was chosen,
// the id is not in the table, there is no folder or the files could not be had. With `fetch` off
// only the cache is read, and a miss is not logged.
std::optional<PdfFont> select_pdf_font(const OptText& invoice_font, const std::optional<std::string>& folder,
                                       bool fetch) {
  if (!invoice_font || !invoice_font_table(*invoice_font)) return std::nullopt;
  if (!folder) return std::nullopt;
  const std::string& id = *invoice_font;
  if (!fetch) {
    auto files = read_cached_invoice_font(*folder, id);
    if (!files) return std::nullopt;
    return PdfFont{id, std::move(*files)};
  }
  // The download is asked only whether it succeeded; the font files themselves are read from the
  // cache below, in the same way as without fetching.
  if (auto cached = download_invoice_font(*folder, id); !cached) {
    std::fprintf(stderr, "[pdf] font '%s' unavailable, falling back to system fonts: %s\n", id.c_str(),
                 cached.error().c_str());
    return std::nullopt;
  }
  auto files = read_cached_invoice_font(*folder, id);
  if (!files) {
    std::fprintf(stderr, "[pdf] font '%s' unavailable, falling back to system fonts: %s\n", id.c_str(),
                 files.error().c_str());
    return std::nullopt;
  }
  return PdfFont{id, std::move(*files)};
}

namespace {

// The logo is handed over under the path the markup names it by, so `markup` has to be made for
// this same `logo`, or for none when it is absent.
TypesetResult typeset_markup(Typesetter& typesetter, const std::string& markup, const std::optional<PdfFont>& font,
                             const std::optional<PdfLogo>& logo, TypesetOutput output = TypesetOutput::Pdf) {
  TypesetRequest request;
  request.source = markup;
  if (logo) request.files.push_back(TypesetFile{logo->path, logo->bytes});
  if (font) request.fonts = font->files;
  request.fallback_fonts = fallback_font_files(markup);  // the faces its characters may need
  request.output = output;
  return typesetter.typeset(request);
}

// The system's reason a file could not be written, as the user reads it.
std::string write_reason_text(const std::string& system_text) {
  static const std::pair<const char*, const char*> kReasons[] = {
      {"No such file or directory", "de map bestaat niet."},
      {"Permission denied", "er is geen toestemming om daar te schrijven."},
      {"Operation not permitted", "er is geen toestemming om daar te schrijven."},
      {"No space left on device", "de schijf is vol."},
      {"Read-only file system", "daar kan niets worden opgeslagen (alleen lezen)."},
      {"Is a directory", "er staat al een map met die naam."},
      {"Not a directory", "de map bestaat niet."},
      {"File name too long", "de naam is te lang."},
      {"Invalid argument", "de bestandsnaam is ongeldig."},
  };
  for (const auto& [system, dutch] : kReasons) {
    if (system_text == system) return dutch;
  }
  return "de details staan in het logbestand.";
}

// A failure the user reads in Dutch; the English detail goes to the log.
Error logged_failure(std::string detail, std::string user_text) {
  log_error("PDF export: " + detail);
  return Error{std::move(user_text)};
}

}  // namespace

namespace {

// Where `text` first stands in `pdf` between `from` and `until`, or npos. A
// PDF is full of '/' and '<', on which a plain find stops to compare each
// time; the library's substring search skips through it several times
// faster.
size_t find_in(const std::string& pdf, std::string_view text, size_t from = 0, size_t until = std::string::npos) {
  // Cutting the end to the file's size lets npos mean "to the end", and the test below keeps the
  // length from wrapping round when the range is empty or reversed.
  until = std::min(until, pdf.size());
  if (from >= until) return std::string::npos;
  const void* at = ::memmem(pdf.data() + from, until - from, text.data(), text.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - pdf.data()) : std::string::npos;
}

// A stretch of the file: [from, until).
struct Span {
  size_t from = 0;
  size_t until = std::string::npos;
  bool found() const { return until != std::string::npos; }
};

// The number after `key` ("/Root ", "/Metadata ") within `in`: an
// indirect reference "n 0 R"; npos when there is none.
size_t reference_in(const std::string& pdf, std::string_view key, Span in) {
  const size_t at = find_in(pdf, key, in.from, in.until);
  if (at == std::string::npos) return std::string::npos;
  size_t number = 0;
  const char* begin = pdf.data() + at + key.size();
  const char* stop = pdf.data() + std::min(in.until, pdf.size());
  auto [end, ec] = std::from_chars(begin, stop, number);
  if (ec != std::errc() || end == begin || stop - end < 4 || std::string_view(end, 4) != " 0 R") {
    return std::string::npos;
  }
  return number;
}

// Where object `number` stands, from its "n 0 obj" to its "endobj", as the
// cross-reference table says (its first subsection: the engine writes one);
// not found in a file of another form.
Span object_span(const std::string& pdf, size_t number) {
  if (number == std::string::npos) return {};
  // Searched from the back, because the one that counts is the last in the file.
  const size_t startxref = pdf.rfind("startxref");
  if (startxref == std::string::npos) return {};
  size_t pos = startxref + std::string_view("startxref").size();
  while (pos < pdf.size() && (pdf[pos] == ' ' || pdf[pos] == '\r' || pdf[pos] == '\n')) ++pos;
  size_t table = 0;
  if (std::from_chars(pdf.data() + pos, pdf.data() + pdf.size(), table).ec != std::errc()) return {};
  if (table >= startxref || pdf.compare(table, 4, "xref") != 0) return {};
  size_t line = table + 4;
  while (line < pdf.size() && (pdf[line] == '\r' || pdf[line] == '\n' || pdf[line] == ' ')) ++line;
  size_t first = 0, count = 0;
  auto r1 = std::from_chars(pdf.data() + line, pdf.data() + pdf.size(), first);
  if (r1.ec != std::errc() || r1.ptr == pdf.data() + pdf.size() || *r1.ptr != ' ') return {};
  auto r2 = std::from_chars(r1.ptr + 1, pdf.data() + pdf.size(), count);
  if (r2.ec != std::errc()) return {};
  line = static_cast<size_t>(r2.ptr - pdf.data());
  while (line < pdf.size() && (pdf[line] == '\r' || pdf[line] == '\n' || pdf[line] == ' ')) ++line;
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (number < first || number - first >= count) return {};
  // Entries have a fixed 20 bytes, so the place is calculated: in a table starting at 0, object 3
  // stands 60 bytes after the first entry.
  const size_t entry = line + 20 * (number - first);
  // An entry is ten digits of offset, a blank, five digits of generation, a blank and a letter:
  // 'n' for an object in use. A free entry, 'f', has no object to point to and counts as not
  // found.
  if (entry + 20 > startxref || pdf[entry + 10] != ' ' || pdf[entry + 16] != ' ' || pdf[entry + 17] != 'n') return {};
  size_t offset = 0;
  if (std::from_chars(pdf.data() + entry, pdf.data() + entry + 10, offset).ec != std::errc()) return {};
  const std::string head = std::to_string(number) + " 0 obj";
  // The offset is believed only when the object's own heading stands there, so a table that does
  // not fit the file gives "not found" instead of a wrong stretch.
  if (offset >= table || pdf.compare(offset, head.size(), head) != 0) return {};
  const size_t end = find_in(pdf, "endobj", offset, table);
  if (end == std::string::npos) return {};
  return Span{offset, end};
}

// The trailer's part of the file, between "trailer" and "startxref".
Span trailer_span(const std::string& pdf) {
  const size_t startxref = pdf.rfind("startxref");
  const size_t trailer = startxref == std::string::npos ? std::string::npos : pdf.rfind("trailer", startxref);
  if (trailer == std::string::npos) return {};
  return Span{trailer, startxref};
}

}  // namespace

// Puts the program's name in the two places that hold the creator, the information dictionary and
// the XMP metadata. A place where the name does not fit keeps the engine's.
std::string with_program_as_creator(std::string pdf, std::string_view program) {
  // Each place keeps its length, so no offset in the file moves: the name
  // replaces the engine's, and blanks (white space between a dictionary's
  // entries, between XML elements) take the rest of its room.
  auto replace = [&](std::string_view open, std::string_view close, Span in) {
    const size_t at = find_in(pdf, open, in.from, in.until);
    if (at == std::string::npos) return;
    const size_t from = at + open.size();
    const size_t end = find_in(pdf, close, from);
    // The search for the closing text runs past the span, so the limit of 256 bytes rejects an end
    // that lies far from its opening. The last test keeps the copying below within the old value's
    // room.
    if (end == std::string::npos || end - from > 256 || program.size() > end - from) return;
    // In place: the name, the closing text, then blanks up to where the
    // closing text stood.
    char* out = pdf.data() + from;
    out = std::copy(program.begin(), program.end(), out);
    out = std::copy(close.begin(), close.end(), out);
    std::fill(out, pdf.data() + end + close.size(), ' ');
  };
  // Where the trailer sends a reader: its information dictionary, and the
  // catalog's metadata stream. A file whose table says otherwise (or
  // nothing) is searched whole.
  const Span trailer = trailer_span(pdf);
  Span info = trailer.found() ? object_span(pdf, reference_in(pdf, "/Info ", trailer)) : Span{};
  const Span catalog = trailer.found() ? object_span(pdf, reference_in(pdf, "/Root ", trailer)) : Span{};
  Span metadata = catalog.found() ? object_span(pdf, reference_in(pdf, "/Metadata ", catalog)) : Span{};
  // One missing span sends both searches over the whole file; each then changes the first match
  // only.
  if (!info.found() || !metadata.found()) info = metadata = Span{0, pdf.size()};
  replace("/Creator (", ")", info);
  replace("<xmp:CreatorTool>", "</xmp:CreatorTool>", metadata);
  return pdf;
}

// Asks the viewer to show the document's title in its window instead of the file name. This adds
// bytes, so each offset behind the insertion has to grow with it. The checks ahead of the loop
// over the entries hand the file back as it came when its form is not the expected one.
std::string with_title_displayed(std::string pdf) {
  // The catalog where the trailer says it is; in a file of another form
  // the first one found.
  const Span trailer = trailer_span(pdf);
  Span in = trailer.found() ? object_span(pdf, reference_in(pdf, "/Root ", trailer)) : Span{};
  if (!in.found()) in = Span{0, pdf.size()};
  const size_t catalog = find_in(pdf, "/Type /Catalog", in.from, in.until);
  if (catalog == std::string::npos) return pdf;
  const size_t catalog_end = find_in(pdf, "endobj", catalog);
  // An entry that is already there is left alone, whatever its value, since a second one would
  // give the dictionary the same key twice.
  if (find_in(pdf, "/DisplayDocTitle", catalog, catalog_end) != std::string::npos) return pdf;
  const size_t startxref = pdf.rfind("startxref");
  if (catalog_end == std::string::npos || startxref == std::string::npos || startxref < catalog_end) return pdf;
  // Where the entry goes: into the viewer preferences the engine wrote, or
  // as viewer preferences of their own.
  std::string entry = " /DisplayDocTitle true";
  size_t at = std::string::npos;
  const std::string_view prefs = "/ViewerPreferences <<";
  // The new entry goes directly behind the opening "<<" of existing preferences and is 22 bytes
  // long. Without preferences a dictionary of 47 bytes goes directly behind the catalog's type.
  if (const size_t p = find_in(pdf, prefs, catalog, catalog_end); p != std::string::npos) {
    at = p + prefs.size();
  } else {
    at = catalog + std::string_view("/Type /Catalog").size();
    entry = " /ViewerPreferences << /DisplayDocTitle true >>";
  }
  // The cross-reference table: "xref", subsections of "first count" and
  // entries of 20 bytes ("0000000016 00000 n\r\n"), then the trailer.
  size_t pos = startxref + std::string_view("startxref").size();
  while (pos < pdf.size() && (pdf[pos] == ' ' || pdf[pos] == '\r' || pdf[pos] == '\n')) ++pos;
  size_t table = 0;
  const char* digits_end = nullptr;
  if (std::from_chars(pdf.data() + pos, pdf.data() + pdf.size(), table).ec != std::errc()) return pdf;
  // The width of the old number is kept so the replacement below takes out exactly its digits. The
  // new number may be longer: 9990 plus 22 is 10012.
  digits_end = std::find_if(pdf.data() + pos, pdf.data() + pdf.size(), [](char c) { return c < '0' || c > '9'; });
  const size_t table_digits = static_cast<size_t>(digits_end - (pdf.data() + pos));
  // The table has to lie behind the insertion point, because its own offset is raised by the shift
  // without a further test.
  if (table <= at || table >= startxref || pdf.compare(table, 4, "xref") != 0) return pdf;
  std::vector<size_t> entries;  // where each entry's offset stands
  size_t line = table + 4;
  auto skip_eol = [&] {
    while (line < pdf.size() && (pdf[line] == '\r' || pdf[line] == '\n' || pdf[line] == ' ')) ++line;
  };
  skip_eol();
  // Walks through all subsections, where object_span reads just the first, because an offset left
  // out here would point to the wrong place after the insertion.
  while (line < pdf.size() && pdf[line] >= '0' && pdf[line] <= '9') {
    size_t first = 0, count = 0;
    auto r1 = std::from_chars(pdf.data() + line, pdf.data() + pdf.size(), first);
    if (r1.ec != std::errc() || *r1.ptr != ' ') return pdf;
    auto r2 = std::from_chars(r1.ptr + 1, pdf.data() + pdf.size(), count);
    if (r2.ec != std::errc()) return pdf;
    line = static_cast<size_t>(r2.ptr - pdf.data());
    skip_eol();
    for (size_t i = 0; i < count; ++i, line += 20) {
      if (line + 20 > pdf.size() || pdf[line + 10] != ' ' || pdf[line + 16] != ' ') return pdf;
      // Free entries are passed over: their ten digits name the next free object and are no offset
      // to move.
      if (pdf[line + 17] == 'n') entries.push_back(line);
    }
  }
  // The table has to run straight into the trailer, which shows that the walk above ended where
  // the table does.
  if (pdf.compare(line, 7, "trailer") != 0) return pdf;
  // Every object after the entry moves by its length, the table too.
  const size_t shift = entry.size();
  for (size_t e : entries) {
    size_t offset = 0;
    if (std::from_chars(pdf.data() + e, pdf.data() + e + 10, offset).ec != std::errc()) return pdf;
    // Objects that start before the insertion stay where they are, the catalog itself among them.
    // With the insertion at 500 and a shift of 22, offset 480 is kept and 900 becomes 922.
    if (offset <= at) continue;
    char ten[11];
    // Ten digits replace ten digits, so the table keeps its size and the positions gathered in
    // `entries` stay right throughout the loop.
    std::snprintf(ten, sizeof ten, "%010zu", offset + shift);
    pdf.replace(e, 10, ten, 10);
  }
  // The number behind "startxref" is changed before the insertion, which would otherwise move it
  // away from `pos`.
  pdf.replace(pos, table_digits, std::to_string(table + shift));
  pdf.insert(at, entry);
  return pdf;
}

namespace {

// Takes over the typeset bytes, so the caller's result is spent afterwards. The path is checked
// first, and an unsafe one gets the same Dutch text as a name the system calls invalid.
Status write_pdf(TypesetResult&& typeset, const std::string& output_path) {
  if (paths::is_unsafe_path(output_path)) {
    return logged_failure(std::string(kWriteFailedPrefix) + "Invalid argument",
                          kPdfWriteFailedPrefix + write_reason_text("Invalid argument"));
  }
  // A PDF can be exported again: renamed into place whole, without waiting
  // for the disk, which on a busy machine takes longer than the document.
  const std::string pdf = with_title_displayed(with_program_as_creator(std::move(typeset.pdf)));
  if (auto w = base::write_file_atomically(output_path, pdf, base::Durability::Unsynced); !w) {
    return logged_failure(kWriteFailedPrefix + w.error(), kPdfWriteFailedPrefix + write_reason_text(w.error()));
  }
  return ok_status();
}

}  // namespace

// The fault chooses what the user reads; a fault other than the two named here gets the general
// text. The engine's own message goes to the log only.
Error typeset_failure(TypesetResult typeset) {
  const char* text = kPdfTypesetFailedText;
  if (typeset.fault == TypesetFault::Unavailable) text = kPdfTypesetterUnavailableText;
  if (typeset.fault == TypesetFault::OverBound) text = kPdfTypesetOverBoundText;
  return logged_failure(std::move(typeset.error), text);
}

// Has one fixed markup and so makes no second attempt: a logo the engine rejects fails the whole
// export here, unlike in compile_pdf_with_logo.
Status compile_pdf(Typesetter& typesetter, const std::string& markup, const std::optional<PdfFont>& font,
                   const std::optional<PdfLogo>& logo, const std::string& output_path) {
  TypesetResult typeset = typeset_markup(typesetter, markup, font, logo);
  if (!typeset.ok()) return typeset_failure(std::move(typeset));
  return write_pdf(std::move(typeset), output_path);
}

// The caller passes a function and not a finished markup because the second attempt needs one that
// does not name the logo. Only a rejected source is tried again; an unavailable engine or an
// exceeded bound is returned at once. If the second attempt fails too, its fault is the one
// reported.
TypesetResult typeset_with_logo(Typesetter& typesetter, const MarkupForLogo& markup_for,
                                const std::optional<PdfLogo>& logo, const std::optional<PdfFont>& font,
                                TypesetOutput output) {
  TypesetResult typeset = typeset_markup(typesetter, markup_for(logo), font, logo, output);
  if (typeset.fault == TypesetFault::Rejected && logo) {
    typeset = typeset_markup(typesetter, markup_for(std::nullopt), font, std::nullopt, output);
  }
  return typeset;
}

Status compile_pdf_with_logo(Typesetter& typesetter, const MarkupForLogo& markup_for,
                             const std::optional<PdfLogo>& logo, const std::optional<PdfFont>& font,
                             const std::string& output_path) {
  TypesetResult typeset = typeset_with_logo(typesetter, markup_for, logo, font);
  if (!typeset.ok()) return typeset_failure(std::move(typeset));
  return write_pdf(std::move(typeset), output_path);
}

namespace {

// The logo is a parameter of its own and style.logo is not looked at, so one style serves both the
// attempt with the logo and the one without.
PdfAppearance appearance_of(const PdfStyle& style, const std::optional<PdfLogo>& logo, const Company& company,
                            const std::optional<PdfFont>& font, bool logo_placeholder = false) {
  PdfAppearance look;
  look.primary_color = style.primary_color;
  look.secondary_color = style.secondary_color;
  look.accent_color = style.accent_color;
  if (logo) {
    look.logo_path = logo->path;
    look.logo_format = logo->format;
  }
  look.hide_company_name = company.hide_company_name_in_invoice;
  if (font) look.font_id = font->font_id;
  look.logo_placeholder = logo_placeholder;
  return look;
}

// The shared path of invoices and credit notes, which differ only in their data and in
// `build_model`. Style and font are resolved once; the model and markup are built anew for each
// attempt, so the second has no trace of the logo.
template <class Data, class BuildModel>
InvoiceRender typeset_document(Typesetter& typesetter, const Data& data, BuildModel build_model,
                               const InvoiceRenderOptions& options, const std::optional<std::string>& folder) {
  PdfStyle style = resolve_pdf_style(data.company, folder);
  std::optional<PdfFont> font = select_pdf_font(data.company.invoice_font, folder, options.fetch_font);
  auto markup_for = [&](const std::optional<PdfLogo>& logo) {
    PdfDocumentModel model =
        build_model(data, appearance_of(style, logo, data.company, font, options.logo_placeholder));
    return invoice_markup_source(model, style.template_id);
  };
  InvoiceRender render;
  render.typeset = typeset_with_logo(typesetter, markup_for, style.logo, font, options.output);
  const OptText& chosen = data.company.invoice_font;
  // True only for a font the table knows but whose files could not be loaded. No choice, or an id
  // outside the table, is not reported.
  render.font_missing = chosen && invoice_font_table(*chosen) && !font;
  return render;
}

}  // namespace

// Looks in the cache without downloading, so it tells whether the font is there now. Without a
// data folder there is no notice.
std::optional<std::string> font_left_out_text(const Company& company, const std::optional<std::string>& data_folder) {
  const OptText& chosen = company.invoice_font;
  if (!chosen || !data_folder) return std::nullopt;
  const auto family = invoice_font_table(*chosen);
  if (!family || select_pdf_font(chosen, data_folder, false)) return std::nullopt;
  std::string text = kFontLeftOutText;
  // kFontLeftOutText has to contain "%s": without it find gives npos and replace throws.
  text.replace(text.find("%s"), 2, *family);
  return text;
}

namespace {

// Typesets with the default options and stops before the output path is touched when that fails,
// so an earlier PDF there stays.
template <class Data, class BuildModel>
Status render_document(Typesetter& typesetter, const Data& data, BuildModel build_model,
                       const std::string& output_path, const std::optional<std::string>& folder) {
  InvoiceRender render = typeset_document(typesetter, data, build_model, InvoiceRenderOptions{}, folder);
  if (!render.typeset.ok()) return typeset_failure(std::move(render.typeset));
  return write_pdf(std::move(render.typeset), output_path);
}

}  // namespace

InvoiceRender typeset_invoice(Typesetter& typesetter, const InvoicePdfData& data,
                              const InvoiceRenderOptions& options) {
  return typeset_document(typesetter, data, build_invoice_pdf_model, options, read_data_folder());
}

Status render_invoice_pdf(Typesetter& typesetter, const InvoicePdfData& data, const std::string& output_path) {
  return render_document(typesetter, data, build_invoice_pdf_model, output_path, read_data_folder());
}

// For a caller that already has the data folder; the overload above reads it itself.
Status render_invoice_pdf(Typesetter& typesetter, const InvoicePdfData& data, const std::string& output_path,
                          const std::optional<std::string>& data_folder) {
  return render_document(typesetter, data, build_invoice_pdf_model, output_path, data_folder);
}

Status render_credit_note_pdf(Typesetter& typesetter, const CreditNotePdfData& data,
                              const std::string& output_path) {
  return render_document(typesetter, data, build_credit_note_pdf_model, output_path, read_data_folder());
}

Status render_credit_note_pdf(Typesetter& typesetter, const CreditNotePdfData& data, const std::string& output_path,
                              const std::optional<std::string>& data_folder) {
  return render_document(typesetter, data, build_credit_note_pdf_model, output_path, data_folder);
}

// Gathers everything compile_offerte_pdf needs into one value that owns its data, so the caller's
// `data` need not outlive this call.
OfferteRender prepare_offerte_pdf(const OffertePdfData& data, const std::optional<std::string>& folder) {
  OfferteRender render;
  PdfStyle style = resolve_pdf_style(data.company, folder);
  render.logo = std::move(style.logo);
  // A moved-from optional still counts as filled, so it is emptied explicitly. That also keeps the
  // logo out of the style copied into the lambda below.
  style.logo.reset();
  render.font = select_pdf_font(data.company.invoice_font, folder);
  // The quote's data stays with the render for the rare second markup
  // without the logo; it is made only when the engine cannot read the logo.
  auto shared = std::make_shared<const OffertePdfData>(data);
  // Captures by value: the quote is shared through the pointer, so copies of the render do not
  // copy it again, while style and font belong to the lambda.
  render.markup_for = [shared, style, font = render.font](const std::optional<PdfLogo>& logo) {
    OffertePdfModel model = build_offerte_pdf_model(*shared, appearance_of(style, logo, shared->company, font));
    return offerte_markup_source(model, style.template_id);
  };
  render.markup = render.markup_for(render.logo);
  return render;
}

Status compile_offerte_pdf(Typesetter& typesetter, const OfferteRender& render, const std::string& output_path) {
  // The first attempt with a logo uses the markup made during preparation; the one without is
  // built when it is asked for.
  auto markup_for = [&](const std::optional<PdfLogo>& logo) { return logo ? render.markup : render.markup_for(logo); };
  return compile_pdf_with_logo(typesetter, markup_for, render.logo, render.font, output_path);
}

}  // namespace brevaan::pdf
