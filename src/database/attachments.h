// The files the program keeps in the data folder's attachments/ folder
// (receipts, the company logo) and the stored paths ("attachments/<file
// name>") that expenses and the company record hold.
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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/image_size.h"
#include "records/result.h"

namespace brevaan {

inline constexpr const char* kAttachmentsFolder = "attachments";
inline constexpr std::string_view kStoredAttachmentPrefix = "attachments/";
inline constexpr const char* kInvalidPathText = "Invalid path";

// No real logo comes near this; a bigger file is refused before it is read.
inline constexpr std::size_t kMaxLogoBytes = 10 * 1024 * 1024;
inline constexpr const char* kLogoTooLargeText = "Het logo is groter dan 10 MB. Kies een kleiner bestand.";

// A logo is drawn at a few centimetres; one with more pixels a side than this
// only costs the typesetter seconds and memory (a 20000 × 20000 picture of
// one megabyte unpacks to more than a gigabyte), so it is refused where it
// is chosen and left out of a PDF when it was stored before.
inline constexpr uint64_t kMaxLogoPixels = 4000;
// The logo's size when its header states more than kMaxLogoPixels a side.
std::optional<base::PixelSize> logo_pixels_over_bound(std::string_view head);
// "Het logo is te groot om te tekenen: 20000 × 20000 pixels, hoogstens
// 4000 × 4000. …", the refusal where it is chosen.
std::string logo_too_many_pixels_text(const base::PixelSize& size);

// A receipt is a photo or a scan: a phone photo is a few megabytes, a
// scanned page at 300 dpi about one, so 25 MB holds a long multi-page scan
// (and is what mail programs commonly take as an attachment), while a file
// of gigabytes — a video picked by mistake — never fills the data folder.
inline constexpr std::size_t kMaxReceiptBytes = 25 * 1024 * 1024;
inline constexpr const char* kReceiptTooLargeText =
    "Het bonnetje is groter dan 25 MB. Kies een kleiner bestand, bijvoorbeeld een scan met een lagere resolutie.";

// True for "attachments/<one plain file name>".
bool is_stored_attachment_path(std::string_view relative_path);

// The file name of a stored path that passed is_stored_attachment_path().
std::string stored_file_name(std::string_view relative_path);

// A data folder the attachment calls can use: an empty one would put
// attachments/ in the working folder, one with a NUL would be cut short by
// the system calls.
bool usable_data_folder(const std::string& data_folder);

// The data folder, a slash unless it ends in one, and `relative` unchanged.
std::string join_data_path(const std::string& data_folder, std::string_view relative);

// The extension of a file name: the text after its last dot when the name
// has a dot that is not its first character; empty when it has none.
std::string file_extension(std::string_view file_name);

// The attachments folder of a data folder, opened without following a link
// in its place. On failure the handle is not valid and errno says why:
// ENOENT when there is no folder, ELOOP or ENOTDIR when something else
// stands in its place (attachments_not_a_folder()).
base::Fd open_attachments_folder(const std::string& data_folder);
bool attachments_not_a_folder(int error);

// The data folder joined with a stored path, after the checks above;
// "Invalid path" when the path is refused or the folder or the file is a
// symbolic link. A file that does not exist is not refused.
Result<std::string> resolve_attachment(const std::string& data_folder, std::string_view relative_path);

// Removes a stored file of the given data folder; a file that is not there
// is no failure. "Invalid path" as for resolve_attachment(); "Failed to
// delete file: …".
Status remove_stored_file(const std::string& data_folder, std::string_view relative_path);

// The whole content of a stored regular file, read through the folder
// handle (a named pipe cannot hold the reader). Errors: "Invalid path" as
// for resolve_attachment(), `too_large_text` for a file above `max_bytes`
// (also one that grows past it while it is read), "Failed to read file: …".
Result<std::string> read_stored_file(const std::string& data_folder, std::string_view relative_path,
                                     std::size_t max_bytes = SIZE_MAX, std::string_view too_large_text = {});

}  // namespace brevaan
