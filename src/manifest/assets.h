// The embedded web assets and how a request on the local origin is answered.
//
// The table itself is generated at build time from the web build's output and
// lives in its own library (brevaan_assets), so the core does not rebuild when
// the web application changes. Both the desktop window (custom URI scheme) and
// the loopback devserver answer every page request through serve_asset().
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevaan::manifest {

// One file of the web build: its key (path from the origin root, beginning
// with "/") and the whole file as one brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  const unsigned char* data;
  std::size_t size;
};

// The inline-script hashes of one page.
struct PageScriptHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;          // sorted by key bytes
  std::span<const std::string_view> global_script_hashes;  // one per script file
  std::span<const PageScriptHashes> page_script_hashes;

  const EmbeddedAsset* find(std::string_view key) const;
  // The unpacked bytes of a key, or nothing when the table lacks it or the
  // stored stream is damaged.
  std::optional<std::string> get(std::string_view key) const;
  // The script hashes of a page: the global ones, then the page's own.
  std::vector<std::string> csp_hashes(std::string_view key) const;
};

// The table built from the web application's output (defined in brevaan_assets).
const AssetTable& embedded_assets();

// Unpacks one brotli stream; nothing when the stream is damaged.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

// The content security policy configured for every page.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "img-src 'self' asset: https://asset.localhost data: blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'";

// The policy of one served page: the configured text with 'self' (when
// missing), the nonces and then the hashes appended to script-src and
// style-src. A directive that receives nothing stays as configured.
std::string build_csp(std::string_view configured, std::span<const std::string> script_hashes,
                      std::span<const std::string> style_hashes = {},
                      std::span<const std::string> script_nonces = {},
                      std::span<const std::string> style_nonces = {});

// The content type of a served key, from its extension.
std::string_view content_type_for(std::string_view key);

// The keys tried for a request path, in order (the last is always "/index.html").
std::vector<std::string> candidate_keys(std::string_view path);

struct AssetResponse {
  int status = 200;
  std::string key;           // the key that was served
  std::string body;          // unpacked bytes
  // The stored brotli stream itself, when the caller took it (then `body`
  // stays empty): the bytes live in the table for the whole run.
  std::string_view brotli;
  std::string content_type;  // e.g. "text/html"
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

// Answers a request for `path` (the URL path as sent, still percent-encoded;
// a query or fragment is ignored). Every path the table lacks is answered with
// "/index.html"; HTML responses carry the "Content-Security-Policy" header.
// With `stored_ok`, a file that is not an HTML page comes as its stored
// brotli stream (for a client that accepts "br"); pages are always unpacked.
AssetResponse serve_asset(const AssetTable& table, std::string_view path,
                          std::string_view configured_csp = kContentSecurityPolicy, bool stored_ok = false);

}  // namespace brevaan::manifest
