// The file commands: copying a picked file into the data folder's
// attachments/ folder, removing, locating and reading the stored files.
// The stored-path rule and the folder-handle steps are in
// database/attachments.h.
//
// None of these touch the database. Every call reads config.json again to
// find the data folder; nothing is cached.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "database/attachments.h"
#include "database/state.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kCopyDiskFullText =
    "Het bestand kon niet worden gekopieerd: de schijf van de administratie is vol. Maak ruimte vrij en probeer "
    "het opnieuw.";
inline constexpr const char* kCopyReadOnlyText =
    "Het bestand kon niet worden gekopieerd: de map van de administratie is alleen-lezen. Geef schrijfrechten en "
    "probeer het opnieuw.";

// The data folder recorded under data_path in config.json. Failure texts:
// the roaming folder's own text, "Failed to read config: …",
// "Failed to parse config: …", "data_path not found in config".
Result<std::string> load_data_folder();

// The MIME type of a logo by its extension, exactly as spelled.
std::string logo_mime_type(std::string_view extension);

// Copies the picked file into attachments/ under a fresh random name and
// answers its stored path. The picked file's extension is kept only when the
// stored path is then one the reading commands accept. The bytes go to a
// hidden temporary name first and reach the final name only once they are
// all on disk, so an interrupted copy never leaves half a file under it.
// With `purpose` "logo", a file above kMaxLogoBytes is refused with
// kLogoTooLargeText, and one whose header states more than kMaxLogoPixels a
// side with logo_too_many_pixels_text(); any other file (a receipt) above
// kMaxReceiptBytes with kReceiptTooLargeText; all before anything is copied.
// A disk that is full or read-only answers kCopyDiskFullText or
// kCopyReadOnlyText; other failures "Failed to copy file: " + the system's text.
Result<std::string> copy_attachment(const std::string& source_path,
                                    const std::optional<std::string>& purpose = std::nullopt);

// kLogoTooLargeText when the stored logo file is above kMaxLogoBytes, the
// pixel refusal when its header states too many pixels; any other problem
// is left to the PDF, which then goes without the logo.
Status check_logo_size(const std::string& relative_path);

// Removes a stored file; a file that is not there is no failure.
Result<Unit> delete_attachment(const std::string& relative_path);
// The same, unless a record of the open administration (an expense's
// receipt, the company's logo) still names the file: then it stays. With no
// administration open nothing names it.
Result<Unit> delete_attachment(DatabaseState& state, const std::string& relative_path);

// The absolute path of a stored file, for opening it with the default program.
Result<std::string> get_attachment_path(const std::string& relative_path);

// A stored file as "data:<mime>;base64,<content>"; a file above
// kMaxLogoBytes is refused with kLogoTooLargeText.
Result<std::string> get_logo_base64(const std::string& relative_path);

}  // namespace brevaan

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_file_management_commands(shell::CommandTable& table);
}
