/*
 * Performs one blocking HTTPS request per send() call, through the function table from
 * curl_library(). While easy_perform runs, libcurl calls back into on_header and on_body, which
 * fill a Transfer on send()'s stack, and into on_progress when the request can be cancelled. A
 * callback stops the transfer through its return value, and send() then tells a body cut at the
 * limit, which is still a response, from a real failure.
 */
#include "base/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "base/curl_library.h"
#include "base/network_endpoints.h"

namespace brevaan::http {

namespace {

struct Transfer {
  Response response;
  size_t max_body = 0;
  // Set at the first piece of body, when the headers have already been seen and content_length is
  // known if it was announced.
  bool reserved = false;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Called with one header line at a time, its line end included, which trim() takes off the value.
// Returning the full size lets the transfer go on.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "content-length") t->response.content_length = parse_content_length(trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string& body = t->response.body;
  if (!t->reserved) {
    t->reserved = true;
    // The announced length only decides the first reservation, and never
    // beyond the limit.
    if (t->response.content_length)
      body.reserve(static_cast<size_t>(std::min<uint64_t>(*t->response.content_length, t->max_body)));
  }
  // Room for one byte past the limit, which tells a body that is too long from one that just fits.
  // With max_body 10 and 8 bytes held, room is 3: a piece of 2 is taken whole, while a piece of 5
  // adds 3, makes 11 and ends the transfer.
  size_t room = t->max_body + 1 - body.size();
  if (n >= room) {
    body.append(data, room);
    t->response.too_large = body.size() > t->max_body;
    return t->response.too_large ? 0 : n;  // 0 ends the transfer
  }
  body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel->load() ? 1 : 0;  // non-zero ends the transfer
}

}  // namespace

std::optional<uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  // Nineteen digits at most keep the sum below from overflowing: 9999999999999999999 still fits in
  // 64 bits, while some numbers of twenty digits do not.
  if (value.empty() || value.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

Result<Response> send(const Request& request) {
  if (request.url.rfind("https://", 0) != 0) return Error{"only https addresses are fetched: " + request.url};
  std::string why;
  const CurlLibrary* c = curl_library(&why);
  if (!c) return Error{std::move(why)};
  // The handle is released on every return below, the early ones included.
  std::unique_ptr<CURL, decltype(c->easy_cleanup)> curl(c->easy_init(), c->easy_cleanup);
  if (!curl) return Error{std::string("could not start the HTTPS client")};
  CURL* h = curl.get();
  Transfer t;
  t.max_body = request.max_body;
  char errbuf[CURL_ERROR_SIZE] = {0};

  c->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  c->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect comes back as an ordinary response with its 3xx status.
  c->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  c->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A name lookup past the time-out is left to its own thread instead of
  // waited for: without this, the transfer that timed out returns only when
  // the system's resolver gives up (ten seconds and more with a resolver
  // that never answers).
  c->easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  c->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host; the option above checks its chain to a trusted
  // root.
  c->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  c->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  c->easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  c->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  c->easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  c->easy_setopt(h, CURLOPT_HEADERDATA, &t);
  c->easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  c->easy_setopt(h, CURLOPT_WRITEDATA, &t);
  c->easy_setopt(h, CURLOPT_USERAGENT, "Brevaan");
  std::string ca = request.ca_file.empty() ? network_endpoints().ca_file : request.ca_file;
  if (!ca.empty()) c->easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  if (request.cancel) {
    if (request.cancel->load()) return Error{std::string("the transfer was cancelled")};
    // libcurl leaves the progress callback uncalled unless this is switched off.
    c->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    c->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    c->easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
  }

  struct curl_slist* headers = nullptr;
  for (const std::string& line : request.headers) headers = c->slist_append(headers, line.c_str());
  // libcurl does not copy the list, so it has to live until easy_perform returns.
  std::unique_ptr<curl_slist, decltype(c->slist_free_all)> header_list(headers, c->slist_free_all);
  if (headers) c->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (request.method == "POST") {
    c->easy_setopt(h, CURLOPT_POST, 1L);
    c->easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size sends a body holding zero bytes whole. The bytes are not copied, so
    // request.body must stay unchanged during the transfer.
    c->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  CURLcode rc = c->easy_perform(h);
  // on_body's 0 comes back as a write error; with too_large set, the status and the cut body are
  // still returned.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.response.too_large)) {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(c->easy_strerror(rc));
    return Error{std::move(text)};
  }
  c->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
  return std::move(t.response);
}

}  // namespace brevaan::http
