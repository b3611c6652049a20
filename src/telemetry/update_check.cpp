/*
 * Fetches the release manifest in one blocking request and narrows it step by step to a single
 * Windows download. The checks run from transport to status, size, JSON, platform entry and
 * download host, and the first that fails ends the call with an empty result. The settings are
 * passed in, so the same path can run against another address or time limit.
 */
#include "telemetry/update_check.h"

#include <cstdio>

#include "base/http_client.h"
#include "net/vendor.h"
#include "records/settings.h"

namespace brevaan {

namespace {
void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
}  // namespace

UpdateCheckSettings vendor_update_settings() {
  net::VendorSettings v = net::vendor_settings();
  // Filled by position: the first three fields are all strings, so a changed order would still
  // compile.
  return UpdateCheckSettings{v.manifest_url, v.download_host, v.ca_file, kUpdateCheckTimeout};
}

bool trusted_download_url(const std::string& url, const std::string& host) {
  std::string scheme;
  std::string h = net::url_host(url, &scheme);
  // The empty check keeps a URL without a host from matching an empty `host`.
  return scheme == "https" && !h.empty() && h == host;
}

std::optional<UpdateInfo> check_for_update(const UpdateCheckSettings& settings, bool* untrusted) {
  // Cleared first, so every early return except the refused download address leaves it false.
  if (untrusted) *untrusted = false;
  http::Request req;
  req.url = settings.manifest_url;
  req.connect_timeout_ms = static_cast<long>(settings.timeout.count());
  req.timeout_ms = static_cast<long>(settings.timeout.count());
  req.max_body = kManifestMaxBytes;
  req.ca_file = settings.ca_file;
  auto sent = http::send(req);
  if (!sent) {
    say("[Updater] Failed to fetch manifest: " + sent.error());
    return std::nullopt;
  }
  const http::Response& resp = sent.value();
  if (resp.status >= 300) {
    // Redirects are not followed: the manifest lives at its one address.
    say("[Updater] Failed to fetch manifest: HTTP status " + std::to_string(resp.status));
    return std::nullopt;
  }
  // Tested before parsing, so an oversized body is reported by its size and not as broken JSON.
  if (resp.too_large) {
    say("[Updater] Failed to read manifest body: the body is larger than " + std::to_string(kManifestMaxBytes) +
        " bytes");
    return std::nullopt;
  }
  auto manifest = read_raw_manifest(resp.body);
  if (!manifest) {
    say("[Updater] Failed to parse manifest JSON: " + manifest.error());
    return std::nullopt;
  }
  RawManifest& m = manifest.value();
  if (!m.windows) {
    say("[Updater] No download URL for this platform in manifest");
    return std::nullopt;
  }
  if (!trusted_download_url(m.windows->download_url, settings.download_host)) {
    say("[Updater] Untrusted download URL in manifest: " + m.windows->download_url);
    if (untrusted) *untrusted = true;
    return std::nullopt;
  }
  return UpdateInfo{m.version, m.windows->download_url, m.release_notes};
}

}  // namespace brevaan
