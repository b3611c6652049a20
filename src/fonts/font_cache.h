// The invoice fonts: seven families fetched over HTTPS from the font
// repository the first time they are needed and kept in the data folder
// (fonts/invoice/), so later documents are made without a network.
//
// The engine only uses the default instance of a variable font, so next to
// every variable font the cache keeps static instances of the weights the
// layouts use; the engine gets only static faces.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/result.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

namespace brevaan::pdf {

inline constexpr size_t kFontSizeLimit = 16'777'216;
inline constexpr const char* kDefaultFontRepositoryUrl = "https://raw.githubusercontent.com/google/fonts/main";
// The weights the layouts set; a variable font gets one static instance each.
inline constexpr int kInstanceWeights[] = {400, 500, 600, 700};

// The table entry of an id (exact, case-sensitive), or nothing.
const InvoiceFont* find_invoice_font(std::string_view id);

// The repository root: --font-repository-url, else the built-in address.
std::string font_repository_root();

// <data>/fonts/invoice
std::filesystem::path invoice_font_cache_dir(const std::filesystem::path& data_folder);
// The n-th cache file of a font: <id>.ttf, then <id>-1.ttf, ...; its name
// in the cache folder, and its path.
std::string invoice_font_cache_name(std::string_view id, size_t n);
std::filesystem::path invoice_font_cache_path(const std::filesystem::path& data_folder, std::string_view id, size_t n);
// A static instance of a cached variable font: <cache file stem>.w<weight>.ttf
std::string invoice_font_instance_name(std::string_view cache_name, int weight);

// True for the TrueType (00 01 00 00, "true"), OpenType-CFF ("OTTO") and
// collection ("ttcf") signatures.
bool has_font_signature(std::string_view bytes);
// A signature and a face that parses with glyphs in it.
bool is_usable_font(std::string_view bytes);
// True when the face has variation axes.
bool is_variable_font(std::string_view bytes);

// A static instance of a variable font at `weight` (every other axis at its
// default), with its names and layout features kept.
Result<std::string> make_static_instance(std::string_view font_bytes, int weight);

// The cache is reached from the data folder through opened folder handles:
// when fonts/ or fonts/invoice is a link (or not a folder at all) nothing is
// read or written there, with a Dutch text naming the folder. A cache file
// is read only when it is a regular file of at most kFontSizeLimit bytes,
// checked before it is read; a link, a named pipe, a folder or a larger file
// in its place is refused with a Dutch text naming it, and left alone.

// Makes sure every file of the font is cached (and a variable font has its
// static instances). A cached file that is not a usable font is removed and
// fetched again, with a notice on standard error. One fetch per font at a
// time; each writes its own temporary file and renames it into place.
Status download_invoice_font(const std::filesystem::path& data_folder, std::string_view id);

// The faces to give the engine, in table order: the static instances of a
// variable font, the file itself otherwise.
// The faces read are kept and handed out again, unread and uncopied, while
// their files keep their identity, size and time.
Result<std::vector<FontBytes>> read_cached_invoice_font(const std::filesystem::path& data_folder,
                                                        std::string_view id);

}  // namespace brevaan::pdf
