// Receipt and logo files: the copies the program keeps in the data folder's
// attachments/ folder, and the relative paths ("attachments/<file name>")
// that expenses and the company record hold.
//
// None of these touch the database. Every call reads config.json again to
// find the data folder; nothing is cached.
//
// A stored path is only ever accepted in its one form, "attachments/"
// followed by one plain file name: no further folders, no "." or "..", no
// backslash, nothing absolute. The attachments folder and the file itself
// must not be symbolic links. The folder is opened once per call and every
// read, write, rename and removal goes relative to that handle, so a folder
// swapped for a link halfway through cannot lead outside it either. So a
// path from the web application or from a database row can never reach a
// file outside attachments/ — the database file included.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "records/result.h"

namespace brevaan {

inline constexpr const char* kAttachmentsFolder = "attachments";
inline constexpr const char* kInvalidPathText = "Invalid path";

// No real logo comes near this; a bigger file is refused before it is read.
inline constexpr std::size_t kMaxLogoBytes = 10 * 1024 * 1024;
inline constexpr const char* kLogoTooLargeText = "Het logo is groter dan 10 MB. Kies een kleiner bestand.";

// The data folder recorded under data_path in config.json. Failure texts:
// the roaming folder's own text, "Failed to read config: …",
// "Failed to parse config: …", "data_path not found in config".
Result<std::string> load_data_folder();

// True for "attachments/<one plain file name>".
bool is_stored_attachment_path(std::string_view relative_path);

// The data folder joined with a stored path (the folder, a slash unless it
// ends in one, the path unchanged), after the checks above; "Invalid path"
// when the path is refused or the folder or the file is a symbolic link.
// A file that does not exist is not refused.
Result<std::string> resolve_attachment(const std::string& data_folder, std::string_view relative_path);

// The extension of a file name: the text after its last dot when the name
// has a dot that is not its first character; empty when it has none.
std::string file_extension(std::string_view file_name);

// The MIME type of a logo by its extension, exactly as spelled.
std::string logo_mime_type(std::string_view extension);

// Copies the picked file into attachments/ under a fresh random name and
// answers its stored path. The picked file's extension is kept only when the
// stored path is then one the reading commands accept. The bytes go to a
// hidden temporary name first and reach the final name only once they are
// all on disk, so an interrupted copy never leaves half a file under it.
Result<std::string> copy_attachment(const std::string& source_path);

// Removes a stored file of the given data folder; a file that is not there
// is no failure. "Invalid path" as for resolve_attachment().
Result<Unit> remove_stored_file(const std::string& data_folder, std::string_view relative_path);

// Removes a stored file; a file that is not there is no failure.
Result<Unit> delete_attachment(const std::string& relative_path);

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
