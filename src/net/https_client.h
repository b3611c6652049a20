// The HTTPS client of the network services (telemetry, the update check, the
// font download): one blocking request through libcurl, certificate and host
// verification always on, https only, redirects never followed. Safe to call
// from several threads at once; never call it on the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace brevaan::net {

struct HttpsRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with POST
  // The whole request, connecting included.
  std::chrono::milliseconds timeout{10'000};
  // A body longer than this fails the request.
  std::size_t max_body = 10 * 1024 * 1024;
  // PEM file of the certificate authorities to trust; empty: the system's.
  std::string ca_file;
};

struct HttpsResponse {
  // False: no answer (refused, reset, timed out, a certificate that does not
  // verify, a body over the limit); `error` says why. True: `status` is set.
  bool answered = false;
  long status = 0;
  std::string body;
  std::string error;

  // An answer with a status below 400 (the services' notion of success; a
  // redirect is never followed, so 3xx shows up here as itself).
  bool ok() const { return answered && status < 400; }
  // The client's error text: the transport's, or "HTTP status N".
  std::string error_text() const;
};

HttpsResponse send(const HttpsRequest& request);

// The host name of an address ("https://www.example.nl:8443/x" → "www.example.nl");
// empty when the text has no scheme and host. `scheme` gets the scheme in
// lower case.
std::string url_host(const std::string& url, std::string* scheme = nullptr);

}  // namespace brevaan::net
