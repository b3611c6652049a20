/*
 * Composes the addresses the network services use from the endpoint settings, and takes host and
 * scheme out of an address. The parsing calls libcurl through the function table of curl_library()
 * and gives an empty host when there is no table.
 */
#include "net/vendor.h"

#include <cctype>
#include <memory>

#include "base/curl_library.h"
#include "base/network_endpoints.h"

#ifndef BREVAAN_TELEMETRY_KEY
#error "BREVAAN_TELEMETRY_KEY must be set by the build"
#endif

namespace brevaan::net {

VendorSettings vendor_settings() {
  const NetworkEndpoints& ep = network_endpoints();
  std::string base = ep.vendor_url.empty() ? std::string(kDefaultVendorUrl) : ep.vendor_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  VendorSettings s;
  s.telemetry_url = base + "/api/telemetry";
  s.telemetry_key = BREVAAN_TELEMETRY_KEY;
  s.manifest_url = base + "/bin/latest.json";
  // Stays the built-in host even when the vendor address is replaced.
  s.download_host = kDefaultDownloadHost;
  s.ca_file = ep.ca_file;
  return s;
}

std::string url_host(const std::string& url, std::string* scheme) {
  const CurlLibrary* c = curl_library();
  if (!c) return {};
  // The deleter comes from the same table as the function that made the handle.
  std::unique_ptr<CURLU, decltype(c->url_cleanup)> u(c->url(), c->url_cleanup);
  if (!u) return {};
  // Only absolute addresses with a scheme: no guessing of "www.x.nl/…".
  if (c->url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  std::string out;
  char* part = nullptr;
  if (scheme) {
    scheme->clear();
    if (c->url_get(u.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
      *scheme = part;
      for (char& ch : *scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    c->free(part);
    // Reset so that a failed host lookup does not free the scheme twice.
    part = nullptr;
  }
  if (c->url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK && part) out = part;
  c->free(part);
  return out;
}

}  // namespace brevaan::net
