// A blocking HTTPS client for the network services (font downloads, the
// update check, telemetry). Certificate verification is always on; the test
// flag --ca-file replaces the system's trusted roots. Only https: addresses
// are fetched and redirects are not followed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/result.h"

namespace brevaan::http {

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent with POST
  long connect_timeout_ms = 10'000;
  long timeout_ms = 60'000;  // the whole request, the body included
  // The body is read up to max_body + 1 bytes; one byte more than the
  // limit sets `too_large` and ends the transfer (not an error).
  size_t max_body = 16 * 1024 * 1024;
  // Trusted roots in PEM; empty: network_endpoints().ca_file, else the
  // system's store.
  std::string ca_file;
  // When set, looked at while the transfer runs (at least once a second):
  // once it holds true the transfer ends with an error.
  const std::atomic<bool>* cancel = nullptr;
};

struct Response {
  long status = 0;
  std::string body;
  bool too_large = false;
  // The announced Content-Length when it parses as a whole number.
  std::optional<uint64_t> content_length;
};

// Fails with the client's error text (no connection, a timeout, a TLS
// failure, an address that is not https:). Any HTTP status is a response.
Result<Response> send(const Request& request);

// Digits with an optional leading '+', as an announced length; nothing else.
std::optional<uint64_t> parse_content_length(std::string_view value);

}  // namespace brevaan::http
