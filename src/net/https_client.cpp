/*
 * Performs one blocking HTTPS request per call on a fresh libcurl handle, and separately takes
 * host and scheme out of an address. send() sets the options, lets on_data gather the body
 * straight into the response through a Sink on its stack, and turns a failure into an error text
 * with `answered` left false. Calls share nothing here but the one-time libcurl initialisation.
 */
#include "net/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace brevaan::net {

namespace {

// Goes through call_once because send() may run on several threads and curl_global_init is not
// thread-safe in every libcurl build.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  std::size_t max;
  bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // Checked before appending, so the body never grows past the limit: with max 10 and 8 bytes
  // held, 3 more are refused whole, while 2 still fit.
  if (sink->body->size() + n > sink->max) {
    sink->too_large = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string HttpsResponse::error_text() const {
  if (!answered) return error;
  return "HTTP status " + std::to_string(status);
}

HttpsResponse send(const HttpsRequest& request) {
  global_init();
  HttpsResponse out;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    out.error = "could not create an HTTPS client";
    return out;
  }
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink{&out.body, request.max_body};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  // Keeps libcurl from using signals for its timeouts; signals are process-wide and do not go with
  // requests on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Brevaan");
  // Stops early when the server announces a larger size; on_data still counts a body that comes
  // without one. To libcurl 0 means no limit, so that case is left to on_data.
  if (request.max_body > 0) {
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // The append returns the head of the list, or null with the old list intact, so ownership
    // moves only after success. Release comes before reset because the head is usually the same
    // pointer, which reset would free.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) {
      out.error = "could not build the request headers";
      return out;
    }
    (void)headers.release();
    headers.reset(next);
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes; request.body outlives the transfer. The explicit size
    // lets the body hold null bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // A transfer can fail halfway; the part already received must not pass for an answer.
    out.body.clear();
    if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
      out.error = "response body larger than " + std::to_string(request.max_body) + " bytes";
    } else {
      out.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    }
    return out;
  }
  // A 404 or 500 also gets here: it is an answer, and ok() judges its status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  out.answered = true;
  return out;
}

std::string url_host(const std::string& url, std::string* scheme) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return {};
  // Only absolute addresses with a scheme: no guessing of "www.x.nl/…".
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  std::string out;
  char* part = nullptr;
  if (scheme) {
    scheme->clear();
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
      *scheme = part;
      for (char& ch : *scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    curl_free(part);
    // Reset so that a failed host lookup below does not free the scheme a second time.
    part = nullptr;
  }
  if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK && part) out = part;
  curl_free(part);
  return out;
}

}  // namespace brevaan::net
