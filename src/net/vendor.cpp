#include "net/vendor.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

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
  s.download_host = kDefaultDownloadHost;
  s.ca_file = ep.ca_file;
  return s;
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
    part = nullptr;
  }
  if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK && part) out = part;
  curl_free(part);
  return out;
}

}  // namespace brevaan::net
