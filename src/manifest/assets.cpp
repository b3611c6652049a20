/*
 * Answers page requests from a table of brotli-compressed files and builds the content security
 * policy sent with HTML pages. serve_asset() turns the request path into candidate keys, takes the
 * first one the table holds, and either passes on the stored stream or unpacks it. For a page it
 * then gathers the script hashes of the served key and merges them into the configured policy.
 * Nothing is cached or changed here: the table is read-only, and stored streams are handed out as
 * views into it.
 */
#include "manifest/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

namespace brevaan::manifest {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes "A", while the "%4" at the end of "a%4"
    // is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Steps over the two digits; the loop's own increment steps over the "%". Decoded bytes
        // are not decoded again, so "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The length test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The parts are views into the argument, so its text must outlive them. Runs of blanks give no
// empty parts.
std::vector<std::string_view> split_blanks(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) parts.push_back(s.substr(start, i - start));
  }
  return parts;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Merges nonces and hashes into one directive, creating it when the policy lacks it. Nonces come
// bare and are wrapped here; hashes must arrive already quoted, because they are added unchanged.
void append_sources(std::vector<Directive>& directives, std::string_view name,
                    std::span<const std::string> nonces, std::span<const std::string> hashes) {
  // Returning here keeps the directive as configured. That matters for style-src: browsers ignore
  // 'unsafe-inline' in a directive that carries a hash or nonce.
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back(Directive{std::string(name), {}});
    it = directives.end() - 1;
  }
  // Skips a source already present, so a configured 'self' is not doubled. The captured iterator
  // stays valid because the directive list no longer grows at this point.
  auto add = [&](std::string source) {
    if (std::find(it->sources.begin(), it->sources.end(), source) == it->sources.end()) {
      it->sources.push_back(std::move(source));
    }
  };
  add("'self'");
  for (const auto& n : nonces) add("'nonce-" + n + "'");
  for (const auto& h : hashes) add(h);
}

}  // namespace

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  // The binary search settles the normal case; a miss goes on to the full scan below, so an absent
  // key costs a pass over the whole table.
  if (it != entries.end() && it->key == key) return &*it;
  // The generator writes the entries sorted; a hand-made table may not be.
  for (const auto& e : entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return brotli_decompress(asset->data, asset->size);
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view key) const {
  std::vector<std::string> out(global_script_hashes.begin(), global_script_hashes.end());
  for (const auto& page : page_script_hashes) {
    // The key must equal the page's key exactly, including the leading "/".
    if (page.key == key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  size_t available_in = size;
  const uint8_t* next_in = data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buffer[65536];
  // Each pass drains up to 64 KiB, and the decoder advances next_in and available_in itself. A
  // file of 150000 bytes takes at least three passes (65536 + 65536 + 18928). Success, an error
  // and a call for more input all end the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  // A truncated stream ends with a call for more input and so fails; bytes left over after a
  // complete stream fail as well.
  bool ok = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  return out;
}

std::string build_csp(std::string_view configured, std::span<const std::string> script_hashes,
                      std::span<const std::string> style_hashes,
                      std::span<const std::string> script_nonces,
                      std::span<const std::string> style_nonces) {
  std::vector<Directive> directives;
  size_t start = 0;
  // Running up to and including the size lets an empty text or a trailing ";" yield one last empty
  // segment, which is dropped because it has no words. The step past the end then stops the loop.
  while (start <= configured.size()) {
    size_t end = configured.find(';', start);
    if (end == std::string_view::npos) end = configured.size();
    auto words = split_blanks(configured.substr(start, end - start));
    if (!words.empty()) {
      Directive d{std::string(words[0]), {}};
      for (size_t i = 1; i < words.size(); ++i) d.sources.emplace_back(words[i]);
      directives.push_back(std::move(d));
    }
    start = end + 1;
  }
  // For example, "default-src 'self'" with the one script hash 'sha256-x' becomes "default-src
  // 'self'; script-src 'self' 'sha256-x'".
  append_sources(directives, "script-src", script_nonces, script_hashes);
  append_sources(directives, "style-src", style_nonces, style_hashes);

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  // The folder part is cut off first so that a dot in it does not count: "/v1.2/readme" has no
  // extension. Only the last dot matters, so "app.js.map" is typed as JSON.
  size_t slash = key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"png", "image/png"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},
      {"txt", "text/plain"},        {"wasm", "application/wasm"},
  };
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

std::vector<std::string> candidate_keys(std::string_view path) {
  // Cut before decoding, so an encoded "%3F" stays part of the file name. "/docs/?x=1" becomes
  // "docs" and gives "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) decoded = "index.html";
  return {"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html", "/index.html"};
}

AssetResponse serve_asset(const AssetTable& table, std::string_view path,
                          std::string_view configured_csp, bool stored_ok) {
  AssetResponse response;
  const EmbeddedAsset* asset = nullptr;
  for (const auto& key : candidate_keys(path)) {
    // Looks up the entry without unpacking it, so only the file that is served gets decompressed.
    // A missing path ends at "/index.html" with status 200, which lets the page handle its own
    // routes.
    asset = table.find(key);
    if (asset != nullptr) break;
  }
  if (asset == nullptr) {
    // Only a table without a page shell gets here.
    response.status = 404;
    response.content_type = "text/plain";
    response.body = "Not Found";
    return response;
  }
  response.key = std::string(asset->key);
  // The stored stream goes out without being decoded, so damage in it is not noticed on this road;
  // the status 500 below belongs to the unpacking road.
  if (stored_ok && !ends_with(response.key, ".html")) {
    response.brotli = std::string_view(reinterpret_cast<const char*>(asset->data), asset->size);
    response.content_type = std::string(content_type_for(response.key));
    return response;
  }
  auto body = brotli_decompress(asset->data, asset->size);
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain";
    response.body = "Damaged asset " + response.key;
    return response;
  }
  response.body = std::move(*body);
  response.content_type = std::string(content_type_for(response.key));
  if (ends_with(response.key, ".html")) {
    // Hashes are looked up by the served key, not the requested path: a request for "/invoices"
    // answered with "/index.html" needs the hashes of "/index.html".
    auto hashes = table.csp_hashes(response.key);
    response.headers.emplace_back("Content-Security-Policy", build_csp(configured_csp, hashes));
  }
  return response;
}

}  // namespace brevaan::manifest
