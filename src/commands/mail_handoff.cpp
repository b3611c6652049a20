/*
 * Prepares the private folder for mail PDFs, gathers and encodes the recipients, and has the
 * desktop open the mail address and then the PDF. Names made with sanitize_pdf_file_name are
 * recognised again by is_mail_pdf_name when mail_temp_folder sweeps old files, so the two must
 * agree on the characters they allow. open_mail_with_pdf builds its address with mailto_address
 * and sends both opens through open_through_shell, which blocks the calling thread while the main
 * thread does the work.
 */
#include "commands/mail_handoff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>

#include "base/paths.h"
#include "dispatch/app.h"
#include "records/json.h"

namespace brevaan::mail {

namespace fs = std::filesystem;

namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A name this hand-off gives its PDFs.
bool is_mail_pdf_name(std::string_view name) {
  if (name.size() <= 4 || name.substr(name.size() - 4) != ".pdf") return false;
  for (char c : name.substr(0, name.size() - 4)) {
    // '_' is allowed besides the characters sanitize_pdf_file_name keeps, because it stands in for
    // the others.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Runs one opener function on the main thread and waits for its answer.
Status open_through_shell(shell::App& app, std::string_view function, json::Value args) {
  // Shared by the posted task and the reply, so an answer that comes after the wait has ended
  // still finds a live promise. A call from the main thread would hold up the very task it waits
  // for.
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> answer = promise->get_future();
  std::string fn(function);
  app.backend().post_to_main([&app, fn, args = std::move(args), promise]() mutable {
    shell::Call call;
    call.command = "plugin:opener|" + fn;
    call.args = std::move(args);
    call.reply = shell::Reply([promise](bool ok, std::string json_text) {
      if (ok) {
        promise->set_value(ok_status());
        return;
      }
      auto v = json::parse(json_text);
      std::string text = v && v->is_string() ? v->as_string() : json_text;
      promise->set_value(Error{std::move(text)});
    });
    app.backend().opener(fn, std::move(call));
  });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return Error{std::string("no answer from the desktop")};
  return answer.get();
}

}  // namespace

fs::path mail_temp_folder_path() {
  return paths::temp_dir() / ("brevaan-mail-" + std::to_string(static_cast<unsigned long>(::getuid())));
}

Result<fs::path> mail_temp_folder() {
  const std::string prefix = "Kon tijdelijke map niet aanmaken: ";
  fs::path folder = mail_temp_folder_path();
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  // mkdir gives the folder its narrow mode from the start. EEXIST is accepted because the checks
  // below judge an existing folder as well; a parent that could not be created also shows up here.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error{prefix + std::strerror(errno)};
  struct stat st{};
  // lstat looks at the name itself, so a symbolic link fails the S_ISDIR test even when it points
  // to a folder.
  if (::lstat(folder.c_str(), &st) != 0) return Error{prefix + std::strerror(errno)};
  // Someone else's folder, or a link, under this name is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return Error{prefix + folder.string() + " is geen map van deze gebruiker"};
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return Error{prefix + std::strerror(errno)};
  sweep_mail_folder(folder, std::chrono::system_clock::now());
  return folder;
}

void sweep_mail_folder(const fs::path& folder, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now_s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    if (!is_mail_pdf_name(p.filename().string())) continue;
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file aged exactly 86400 seconds stays, one aged 86401 goes. A modification time in the
    // future gives a negative age, so that file stays too.
    if (now_s - static_cast<long long>(st.st_mtime) > kMailFileLifetime.count()) ::unlink(p.c_str());
  }
}

std::string sanitize_pdf_file_name(std::string_view number) {
  std::string out;
  for (size_t i = 0; i < number.size();) {
    unsigned char c = static_cast<unsigned char>(number[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '_';
    // One '_' for the whole character: skip its continuation bytes.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // Stops at the first byte that is not a continuation, so a cut-off sequence does not swallow
    // the next character. For "é" (C3 A9) the length is 2 and j passes both bytes, leaving one
    // '_'.
    size_t j = i + 1;
    while (j < number.size() && j < i + len && (static_cast<unsigned char>(number[j]) & 0xC0) == 0x80) ++j;
    i = j;
  }
  return out;
}

std::vector<std::string> collect_mail_recipients(const Business& relation, const Company& company,
                                                 const std::vector<BusinessContact>& contacts,
                                                 const OptText& contact_id) {
  std::vector<std::string> out;
  // Compares exactly after trimming, so addresses that differ only in case both stay.
  auto take = [&out](const OptText& email) {
    if (!email) return;
    std::string_view t = trim(*email);
    if (t.empty()) return;
    for (const std::string& have : out)
      if (have == t) return;
    out.emplace_back(t);
  };
  take(relation.email);
  take(company.email);
  for (const BusinessContact& c : contacts) {
    if (c.receives_invoices || (contact_id && c.id == *contact_id)) take(c.email);
  }
  return out;
}

std::string encode_mailto_subject(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 std::strchr("@-._~!$'()*+,;:/", c) != nullptr;
    // strchr also finds the terminating zero of its list, so a zero byte needs the extra test to
    // be encoded.
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string mailto_address(std::string_view subject, const std::vector<std::string>& recipients) {
  std::string joined;
  for (size_t i = 0; i < recipients.size(); ++i) {
    if (i) joined += ',';
    joined += recipients[i];
  }
  // ',' is left plain by the encoding, so the separators survive, while '?' and '&' inside either
  // part are encoded and cannot start a new field.
  return "mailto:" + encode_mailto_subject(joined) + "?subject=" + encode_mailto_subject(subject);
}

Status open_mail_with_pdf(shell::App& app, std::string_view subject, const std::vector<std::string>& recipients,
                          const fs::path& pdf_path, bool* mail_started) {
  std::string address = mailto_address(subject, recipients);
  if (auto mail = open_through_shell(app, "open_url", json::Value::object({{"url", json::Value(address)}}));
      !mail)
    return Error{"E-mailprogramma openen is mislukt: " + mail.error()};
  // Set before the PDF is tried, so a failure there still reports the started mail program. Only
  // true is written here; the starting value is the caller's.
  if (mail_started) *mail_started = true;
  if (auto pdf = open_through_shell(app, "open_path", json::Value::object({{"path", json::Value(pdf_path.string())}}));
      !pdf)
    return Error{"PDF openen is mislukt: " + pdf.error()};
  return ok_status();
}

}  // namespace brevaan::mail
