#include "net/vendor.h"

#include "main/network_endpoints.h"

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

}  // namespace brevaan::net
