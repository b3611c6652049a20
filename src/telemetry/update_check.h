// The update check: the vendor's release manifest over HTTPS, answered as the
// Windows download of the published version, or nothing on any failure (one
// line on standard error says which). The version is not compared here.
//
// It blocks for up to 15 s, so the command runs as a task, never on the main
// thread. A download address is passed on only when it is https on the
// vendor's download host; anything else is treated as an unreadable manifest.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "records/records.h"

namespace brevaan {

inline constexpr std::chrono::milliseconds kUpdateCheckTimeout{15'000};
inline constexpr std::size_t kManifestMaxBytes = 10'485'760;

struct UpdateCheckSettings {
  std::string manifest_url;
  std::string download_host;
  std::string ca_file;
  std::chrono::milliseconds timeout = kUpdateCheckTimeout;
};

// From the vendor settings (net/vendor.h).
UpdateCheckSettings vendor_update_settings();

// `untrusted`, when given, is set to whether the answer is null because the
// manifest's download address was not trusted (rather than the manifest
// unreachable or unreadable): the connection worked.
std::optional<UpdateInfo> check_for_update(const UpdateCheckSettings& settings, bool* untrusted = nullptr);

// True when `url` is an https address whose host is exactly `host`.
bool trusted_download_url(const std::string& url, const std::string& host);

}  // namespace brevaan
