// check_for_update against a loopback HTTPS server: what the manifest may
// hold, and every way a fetch can fail ending in null with its line on
// standard error.
#include <gtest/gtest.h>

#include <string>

#include "net/vendor.h"
#include "support/patience.h"
#include "telemetry/telemetry_support.h"
#include "telemetry/update_check.h"

namespace brevaan::testing {
namespace {

// The server tests hand a canned response to the loopback server with set_handler, call
// check_for_update, and then look at three things: the returned optional, the text captured from
// standard error and the requests the server recorded. A handler stays in place until the next one
// replaces it, and the request log runs on through a whole test, so the order of the steps inside
// a test matters. The last test needs no server and puts addresses straight to
// trusted_download_url.
class UpdateCheckTest : public LoopbackTest {};

// Holds a macos block and an unknown key besides what is needed, so both must be tolerated. The
// transport tests serve it too: with a good body, a null there can't come from the manifest.
const std::string kGood =
    R"({"version":"0.6.0","release_notes":"Sneller","windows":{"download_url":"https://www.brevaan.nl/download/brevaan-0.6.0.exe"},"macos":{"download_url":"https://www.brevaan.nl/m.dmg"},"extra":1})";

TEST_F(UpdateCheckTest, AGoodManifestGivesTheWindowsDownload) {
  server().set_handler([](const RecordedRequest&) { return CannedResponse{200, kGood}; });
  auto info = check_for_update(vendor_update_settings());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(*info, (UpdateInfo{"0.6.0", "https://www.brevaan.nl/download/brevaan-0.6.0.exe", "Sneller"}));
  auto reqs = server().requests();
  // An ASSERT, because reqs[0] is read next and must exist.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/bin/latest.json");
}

// stderr_start is only the beginning of the expected line, which leaves the detail after it, such
// as a parser's message, free to change.
struct FailureCase {
  const char* name;
  CannedResponse response;
  const char* stderr_start;
};

TEST_F(UpdateCheckTest, EveryFailureIsNullWithItsLine) {
  // One byte over the limit and all blanks: parsing it would fail as well, but with the parse
  // line, so the expected read line shows that the size stops it first.
  const std::string big(kManifestMaxBytes + 1, ' ');
  // The expected text tells which step refuses the answer. A windows block without an address is a
  // parse failure, while a manifest with only macos parses and then has nothing for this platform.
  const FailureCase cases[] = {
      {"404", {404, "nope"}, "[Updater] Failed to fetch manifest: HTTP status 404"},
      {"500", {500, "{}"}, "[Updater] Failed to fetch manifest: HTTP status 500"},
      {"redirect", {302, "", "text/html", {{"Location", "https://127.0.0.1:1/elsewhere.json"}}},
       "[Updater] Failed to fetch manifest: HTTP status 302"},
      {"bad json", {200, "{\"version\": "}, "[Updater] Failed to parse manifest JSON: "},
      {"version missing", {200, R"({"windows":{"download_url":"https://www.brevaan.nl/x"}})"},
       "[Updater] Failed to parse manifest JSON: "},
      {"block without address", {200, R"({"version":"1.0.0","windows":{}})"},
       "[Updater] Failed to parse manifest JSON: "},
      {"only macos", {200, R"({"version":"1.0.0","macos":{"download_url":"https://www.brevaan.nl/m.dmg"}})"},
       "[Updater] No download URL for this platform in manifest"},
      {"http address", {200, R"({"version":"1.0.0","windows":{"download_url":"http://www.brevaan.nl/x.exe"}})"},
       "[Updater] Untrusted download URL in manifest: http://www.brevaan.nl/x.exe"},
      {"other host",
       {200, R"({"version":"1.0.0","windows":{"download_url":"https://evil.example/x.exe"}})"},
       "[Updater] Untrusted download URL in manifest: "},
      {"subdomain",
       {200, R"({"version":"1.0.0","windows":{"download_url":"https://dl.www.brevaan.nl/x.exe"}})"},
       "[Updater] Untrusted download URL in manifest: "},
      {"user part", {200, R"({"version":"1.0.0","windows":{"download_url":"https://www.brevaan.nl@evil.example/"}})"},
       "[Updater] Untrusted download URL in manifest: "},
      {"oversize", {200, big}, "[Updater] Failed to read manifest body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler captures this copy by value, so it refers to nothing in the loop once it sits in
    // the server.
    CannedResponse r = c.response;
    server().set_handler([r](const RecordedRequest&) { return r; });
    // Each case fails by its answer, never by the time limit: on a busy
    // machine a sanitizer build takes its time over the oversized body.
    UpdateCheckSettings settings = vendor_update_settings();
    settings.timeout = patience(settings.timeout);
    ::testing::internal::CaptureStderr();
    auto info = check_for_update(settings);
    // Ends the capture, which must happen before the next round: googletest allows one stderr
    // capture at a time.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(info.has_value());
    // rfind with position 0 can match only at the very start, so this means "starts with".
    EXPECT_EQ(err.rfind(c.stderr_start, 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
  }
  // The redirect was not followed: one request per case, all to the manifest.
  for (const auto& r : server().requests()) EXPECT_EQ(r.path, "/bin/latest.json");
  // A retry after a failed answer would break this count too.
  EXPECT_EQ(server().requests().size(), std::size(cases));
}

// The stalled server comes last because its request may be recorded, and the certificate step
// expects an empty log.
TEST_F(UpdateCheckTest, TransportFailuresAreNullToo) {
  // A closed port.
  point_vendor_at("https://127.0.0.1:" + std::to_string(closed_loopback_port()));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(check_for_update(vendor_update_settings()).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[Updater] Failed to fetch manifest: ", 0), 0u);

  // A server whose certificate the test CA did not sign.
  point_vendor_at(server().base_url());
  server().set_handler([](const RecordedRequest&) { return CannedResponse{200, kGood}; });
  UpdateCheckSettings s = vendor_update_settings();
  // Only its CA file is used: the client trusts that one while the address still leads to
  // server(), so the handshake fails.
  HttpsTestServer stranger(root() / "other-pki");
  s.ca_file = stranger.ca_file().string();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(check_for_update(s).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[Updater] Failed to fetch manifest: ", 0), 0u);
  // The connection failed before any HTTP request was sent.
  EXPECT_TRUE(server().requests().empty());

  // A stalled server: the time-out ends the wait.
  server().set_handler([](const RecordedRequest&) {
    CannedResponse r{200, kGood};
    r.delay = std::chrono::seconds(20);
    return r;
  });
  // Fresh settings, which drop the other CA file set above.
  s = vendor_update_settings();
  s.timeout = std::chrono::milliseconds(500);
  auto t0 = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(check_for_update(s).has_value());
  ::testing::internal::GetCapturedStderr();
  // Ten seconds lies between the 0.5 s limit and the 20 s delay: a slow machine still passes, but
  // waiting for the answer does not.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(TrustedDownloadUrl, OnlyHttpsOnTheExactHost) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://www.brevaan.nl/download/x.exe", true},
      {"https://www.brevaan.nl:8443/x", true},
      {"HTTPS://www.brevaan.nl/x", true},
      {"http://www.brevaan.nl/x", false},
      {"ftp://www.brevaan.nl/x", false},
      {"https://brevaan.nl/x", false},
      {"https://www.brevaan.nl.evil.example/x", false},
      {"https://www.brevaan.nl@evil.example/x", false},
      {"javascript:alert(1)", false},
      {"www.brevaan.nl/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted_download_url(c.url, "www.brevaan.nl"), c.ok) << c.url;
}

}  // namespace
}  // namespace brevaan::testing
