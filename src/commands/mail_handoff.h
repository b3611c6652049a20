// The mail hand-off: an invoice or credit note rendered into a private
// folder, then the user's mail program started with a mailto: address that
// carries the recipients and the subject, and the PDF opened so it can be
// attached. Both go through the shell's opener, never a command interpreter.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "records/result.h"

namespace brevaan::shell {
class App;
}

namespace brevaan::mail {

// Files in the mail folder last written longer ago than this are swept.
inline constexpr std::chrono::seconds kMailFileLifetime{86'400};

// The mail folder: <temp>/brevaan-mail-<uid>, made with mode 0700 and used
// only while it is a real folder (no link) of this user with no access for
// others. Each call sweeps it. Error: "Kon tijdelijke map niet aanmaken: …".
Result<std::filesystem::path> mail_temp_folder();
// Where mail_temp_folder() lives (for the opener's scope).
std::filesystem::path mail_temp_folder_path();

// Removes the PDF files this hand-off made (regular files named like
// sanitize_pdf_file_name(...) + ".pdf") last written strictly more than a
// day before `now`; everything else stays. Failures are ignored.
void sweep_mail_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// ASCII letters, digits and '-' stay; every other character (of any UTF-8
// length) becomes one '_'.
std::string sanitize_pdf_file_name(std::string_view number);

// Relation, company, then the contact persons that receive invoices or are
// the document's contact; trimmed, blanks skipped, exact duplicates skipped.
std::vector<std::string> collect_mail_recipients(const Business& relation, const Company& company,
                                                 const std::vector<BusinessContact>& contacts,
                                                 const OptText& contact_id);

// Percent-encoding of the mailto: parts (UTF-8 bytes as %XX).
std::string encode_mailto_subject(std::string_view text);

// "mailto:" + encoded recipients joined by "," + "?subject=" + encoded subject.
std::string mailto_address(std::string_view subject, const std::vector<std::string>& recipients);

// Opens the mail address, then the PDF, through the shell's opener on the
// main thread. Errors: "E-mailprogramma openen is mislukt: …" (the PDF is
// then not opened), "PDF openen is mislukt: …". `mail_started`, when given,
// tells whether the mail program was started (whatever became of the PDF).
Status open_mail_with_pdf(shell::App& app, std::string_view subject, const std::vector<std::string>& recipients,
                          const std::filesystem::path& pdf_path, bool* mail_started = nullptr);

}  // namespace brevaan::mail
