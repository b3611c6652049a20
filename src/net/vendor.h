// The vendor's addresses as the network services use them. They are settings:
// the built-in defaults below, the vendor address replaced by the programs'
// --vendor-url flag and the certificate store by --ca-file (tests point them
// at a loopback server). The telemetry key comes from the build
// (BREVAAN_TELEMETRY_KEY), not from the code.
#pragma once

#include <string>

namespace brevaan::net {

inline constexpr const char* kDefaultVendorUrl = "https://www.brevaan.nl";
// The one host a download address of the update check may carry.
inline constexpr const char* kDefaultDownloadHost = "www.brevaan.nl";

struct VendorSettings {
  std::string telemetry_url;  // vendor address + "/api/telemetry"
  std::string telemetry_key;  // 32 lower-case hexadecimal characters
  std::string manifest_url;   // vendor address + "/bin/latest.json"
  std::string download_host;
  std::string ca_file;        // empty: the system's certificate store
};

// Read on every call from the programs' network endpoints.
VendorSettings vendor_settings();

// The host name of an absolute address ("https://www.example.nl:8443/x" →
// "www.example.nl"); empty when the text has no scheme and host. `scheme`
// gets the scheme in lower case.
std::string url_host(const std::string& url, std::string* scheme = nullptr);

}  // namespace brevaan::net
