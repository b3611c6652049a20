// The asset table, the request resolver and the content security policy.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/sha256.h"
#include "manifest/assets.h"
#include "support/files.h"

namespace brevaan::manifest {
// The tests below compare this table with the files under BREVAAN_WEB_FIXTURE_DIR byte for byte,
// so a changed fixture file needs a rebuilt table as well. The declaration has to stay in this
// namespace, or the linker will not match it.
const AssetTable& fixture_assets();
}

namespace {

using namespace brevaan::manifest;
using namespace brevaan::base;
namespace fs = std::filesystem;
using brevaan::testing::read_file;

// Two lower-case digits per byte, high half first, which is also how sha256sum prints a digest, so
// the two can be compared as text. The byte 0x1b gives 0x1b >> 4 = 1 and 0x1b & 15 = 11, hence
// "1b".
std::string hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The directives of a policy text, by name.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  // Each part between semicolons is split at blanks: the first word is the directive's name, the
  // others are its sources in their written order. "img-src 'self' data:" gives the key img-src
  // with two sources.
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream ss(policy);
  std::string part;
  while (std::getline(ss, part, ';')) {
    std::stringstream words(part);
    std::string name, word;
    // A part of blanks only, such as the one after a closing semicolon, has no name and is
    // skipped.
    if (!(words >> name)) continue;
    // This check does not stop the parse: a repeated directive fails the test, and its sources are
    // then added to those already stored under that name.
    EXPECT_EQ(out.count(name), 0u) << "directive twice: " << name;
    auto& sources = out[name];
    while (words >> word) sources.push_back(word);
  }
  return out;
}

// Gives the first header with exactly this name, upper and lower case being distinct, or null when
// there is none. The pointer leads into r, so the response must be kept in a variable for as long
// as the value is read.
const std::string* header(const AssetResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

TEST(Sha256, KnownDigestsAndBase64) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The million bytes fill exactly 15625 blocks of 64, so the padding needs a block of its own;
  // the empty input is nothing but padding.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The message gives the length, because printing the input would put a million letters in the
    // log.
    EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
  }
  // RFC 4648 test vectors.
  const std::pair<const char*, const char*> b64[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  // The vectors step through the three remainders: one byte left over ends in "==", two end in
  // "=", and a multiple of three has no padding.
  for (const auto& [in, out] : b64) EXPECT_EQ(base64_encode(in), out) << in;
  // The source holds the base64 of the raw digest bytes, not of their hex text: the digest of
  // "abc" starts with ba 78 16, which encodes to "ungW". The single quotes belong to the value, as
  // the policy syntax demands.
  EXPECT_EQ(csp_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(Sha256, AgreesWithTheBuildOnTheFixtureScript) {
  // The build passes in the digest it worked out for this same file, so a difference means that
  // the file and the build are out of step or that sha256() is wrong.
  std::string js = read_file(fs::path(BREVAAN_WEB_FIXTURE_DIR) / "assets/index-fixture.js");
  ASSERT_FALSE(js.empty());
  EXPECT_EQ(hex(sha256(js)), BREVAAN_FIXTURE_JS_SHA256);
  // Lengths around the block and padding boundaries, against coreutils.
  fs::path file = fs::temp_directory_path() / ("brevaan-sha-" + std::to_string(::getpid()));
  // Padding takes one marker byte and eight length bytes, so 55 is the longest input that fits one
  // block (55 + 9 = 64) and 119 the longest that fits two (119 + 9 = 128). 56 and 120 each spill
  // into another block.
  for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
    std::string data;
    // The step of 7 gives 3, 10, 17 and so on, cut to eight bits: i = 37 gives 262, stored as 6.
    // No value repeats within 256 bytes, so swapped or dropped bytes would change the digest.
    for (size_t i = 0; i < n; ++i) data += static_cast<char>(i * 7 + 3);
    // The stream is a temporary that closes at the end of this statement; the data must be on disk
    // before sha256sum opens the file.
    std::ofstream(file, std::ios::binary) << data;
    std::string cmd = "sha256sum " + file.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // One byte more than the digest, so the text stays terminated. sha256sum prints the 64 digits
    // first and the file name after them, and only the digits are read.
    char buf[65] = {};
    ASSERT_EQ(std::fread(buf, 1, 64, p), 64u);
    ::pclose(p);
    EXPECT_EQ(hex(sha256(data)), std::string(buf, 64)) << n << " bytes";
  }
  fs::remove(file);
}

// The keys are tried in this order: the path itself, the path with .html, the index.html in a
// folder of that name, and at last the page shell. The order decides which file wins when several
// exist.
TEST(CandidateKeys, FollowTheLookupRule) {
  struct Case {
    const char* path;
    std::vector<std::string> keys;
  };
  // The rows show the clean-up before the lookup: query and fragment are cut off, a closing slash
  // is dropped, an empty path becomes /index.html, and %20 or %2F is decoded. An escape that is
  // not two hex digits, as in %zz or %4, stays as written. Duplicates are kept, so "/" lists
  // /index.html both first and last.
  const Case cases[] = {
      {"/", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"/facturen", {"/facturen", "/facturen.html", "/facturen/index.html", "/index.html"}},
      {"/facturen/", {"/facturen", "/facturen.html", "/facturen/index.html", "/index.html"}},
      {"/a%20b%2Fc", {"/a b/c", "/a b/c.html", "/a b/c/index.html", "/index.html"}},
      {"/bad%zz%4", {"/bad%zz%4", "/bad%zz%4.html", "/bad%zz%4/index.html", "/index.html"}},
      {"/?token=abc", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"/x.js#frag", {"/x.js", "/x.js.html", "/x.js/index.html", "/index.html"}},
  };
  for (const auto& c : cases) EXPECT_EQ(candidate_keys(c.path), c.keys) << c.path;
}

TEST(ContentType, ByExtension) {
  // Only a dot in the last path segment starts an extension, so /dir.v2/noext gets the fallback
  // type, and the extension is compared without regard to case, as /LOGO.PNG shows.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-C6abhgY2.js", "text/javascript"},
      {"/assets/index-IPlRCVxJ.css", "text/css"},
      {"/logo.png", "image/png"},
      {"/LOGO.PNG", "image/png"},
      {"/favicon.svg", "image/svg+xml"},
      {"/latest.json", "application/json"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(BuildCsp, AppendsSelfNoncesAndHashes) {
  // Hashes are handed over as complete sources with their quotes, while a nonce is handed over
  // bare: "123" comes out as 'nonce-123'.
  const std::vector<std::string> hash = {"'sha256-AAA='"};
  const std::vector<std::string> none;
  struct Case {
    const char* configured;
    std::vector<std::string> script_hashes, style_hashes, script_nonces;
    const char* expected;
  };
  const Case cases[] = {
      {"default-src 'self'; script-src 'self' 'unsafe-inline'", hash, none, none,
       "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAA='"},
      // A directive that receives nothing stays as configured.
      {"default-src 'self'; script-src 'unsafe-eval'", none, none, none,
       "default-src 'self'; script-src 'unsafe-eval'"},
      // 'self' is added when missing, before the nonce and the hash.
      {"script-src 'unsafe-eval'", hash, none, {"123"},
       "script-src 'unsafe-eval' 'self' 'nonce-123' 'sha256-AAA='"},
      // A missing directive is made.
      {"default-src 'self'", hash, none, none, "default-src 'self'; script-src 'self' 'sha256-AAA='"},
      {"style-src 'self' 'unsafe-inline'", none, {"'sha256-S='"}, none,
       "style-src 'self' 'unsafe-inline' 'sha256-S='"},
      // Blanks and empty directives are normalised away; a listed hash is not repeated.
      {"  default-src   'self' ;; script-src 'self' 'sha256-AAA=' ; ", hash, none, none,
       "default-src 'self'; script-src 'self' 'sha256-AAA='"},
  };
  for (const auto& c : cases) {
    // The whole text is compared, so the order counts too: configured directives keep their
    // places, new sources go behind the configured ones, and a directive that had to be made goes
    // last.
    EXPECT_EQ(build_csp(c.configured, c.script_hashes, c.style_hashes, c.script_nonces), c.expected)
        << c.configured;
  }
}

TEST(ServeAsset, FixtureTableFollowsTheLookupRule) {
  const AssetTable& table = fixture_assets();
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // r.key names the table entry that answered, which shows the candidate that won: /index is found
  // through /index.html. An unknown path, even one that ends in .js, gets the page shell with
  // status 200 and type text/html, not a 404.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/?token=0123abcd", "/index.html", "text/html"},
      {"/facturen/2024-001", "/index.html", "text/html"},  // a screen's path
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/assets/index-fixture.js", "/assets/index-fixture.js", "text/javascript"},
      {"/assets/index-fixture.js/", "/assets/index-fixture.js", "text/javascript"},
      {"/assets/index%2Dfixture.js", "/assets/index-fixture.js", "text/javascript"},
      {"/assets/index-fixture.css", "/assets/index-fixture.css", "text/css"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
  };
  for (const auto& c : cases) {
    AssetResponse r = serve_asset(table, c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.key, c.key) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    // The policy goes with HTML responses only.
    EXPECT_EQ(header(r, "Content-Security-Policy") != nullptr, std::string(c.type) == "text/html")
        << c.path;
  }
}

TEST(ServeAsset, BodiesAreTheUnpackedFiles) {
  const AssetTable& table = fixture_assets();
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(BREVAAN_WEB_FIXTURE_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Table keys are paths relative to the web folder with forward slashes and a leading slash:
    // assets/index-fixture.js becomes /assets/index-fixture.js.
    std::string key = "/" + fs::relative(item.path(), BREVAAN_WEB_FIXTURE_DIR).generic_string();
    // The exact lookup comes first, because serve_asset() would answer a missing key with the page
    // shell and hide which entry is absent.
    const EmbeddedAsset* asset = table.find(key);
    ASSERT_NE(asset, nullptr) << key;
    EXPECT_EQ(serve_asset(table, key).body, read_file(item.path())) << key;
  }
  // Each file was found under its own key, so equal counts mean that the table holds no further
  // entries and no duplicates. The order check below could not show a duplicate, since is_sorted
  // accepts equal neighbours.
  EXPECT_EQ(table.entries.size(), files);
  EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(ServeAsset, PagePolicyCarriesTheScriptHash) {
  const AssetTable& table = fixture_assets();
  std::string js = read_file(fs::path(BREVAAN_WEB_FIXTURE_DIR) / "assets/index-fixture.js");
  ASSERT_EQ(table.global_script_hashes.size(), 1u);
  EXPECT_EQ(table.global_script_hashes[0], csp_hash_source(js));

  AssetResponse r = serve_asset(table, "/");
  const std::string* policy = header(r, "Content-Security-Policy");
  ASSERT_NE(policy, nullptr);
  auto d = directives(*policy);
  using V = std::vector<std::string>;
  // Counted before the lookups below, because operator[] on a map adds a missing name with an
  // empty list.
  EXPECT_EQ(d.size(), 5u);
  EXPECT_EQ(d["default-src"], (V{"'self'"}));
  EXPECT_EQ(d["img-src"], (V{"'self'", "asset:", "https://asset.localhost", "data:", "blob:"}));
  EXPECT_EQ(d["style-src"], (V{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(d["font-src"], (V{"'self'", "data:"}));
  EXPECT_EQ(d["script-src"],
            (V{"'self'", "'unsafe-inline'", "'unsafe-eval'", csp_hash_source(js)}));
}

// A table made by hand over compressed literals, for the rule's other branches.
std::string brotli(const std::string& s) {
  // The 16 bytes are slack on top of the library's bound. n is the room available on the way into
  // the encoder and the number of bytes written on the way out.
  size_t n = BrotliEncoderMaxCompressedSize(s.size()) + 16;
  std::string out(n, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const uint8_t*>(s.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())));
  // Without the cut, the unused zero bytes would count as part of the stream, since the table
  // entries below take their length from size().
  out.resize(n);
  return out;
}

TEST(ServeAsset, HtmlSiblingsFoldersDamageAndMissingShell) {
  // The entries keep bare pointers into these strings, so the strings must outlive each table
  // built on them.
  const std::string about = brotli("<p>about</p>"), docs = brotli("<p>docs</p>"),
                    index = brotli("<p>shell</p>"), inline_page = brotli("<script>x()</script>");
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  static const unsigned char damaged[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
  // Listed in key order, the same order the fixture table is checked for above.
  const EmbeddedAsset entries[] = {
      {"/about.html", bytes(about), about.size()},
      {"/broken.js", damaged, sizeof damaged},
      {"/docs/index.html", bytes(docs), docs.size()},
      {"/index.html", bytes(index), index.size()},
      {"/inline.html", bytes(inline_page), inline_page.size()},
  };
  const std::string_view global[] = {"'sha256-G='"};
  const std::string_view inline_hashes[] = {"'sha256-I='"};
  const PageScriptHashes pages[] = {{"/inline.html", inline_hashes}};
  AssetTable table{entries, global, pages};

  // One request for each later candidate: /about is found as /about.html, /docs/ as
  // /docs/index.html, and /nowhere falls through to the shell.
  EXPECT_EQ(serve_asset(table, "/about").body, "<p>about</p>");
  EXPECT_EQ(serve_asset(table, "/docs/").body, "<p>docs</p>");
  EXPECT_EQ(serve_asset(table, "/nowhere").body, "<p>shell</p>");
  // The table's global hashes come first and the page's own follow.
  EXPECT_EQ(table.csp_hashes("/inline.html"), (std::vector<std::string>{"'sha256-G='", "'sha256-I='"}));
  // The third argument takes the place of the configured policy, which keeps the expected header
  // short enough to compare whole.
  auto inline_response = serve_asset(table, "/inline.html", "script-src 'self'");
  ASSERT_NE(header(inline_response, "Content-Security-Policy"), nullptr);
  EXPECT_EQ(*header(inline_response, "Content-Security-Policy"), "script-src 'self' 'sha256-G=' 'sha256-I='");

  // A damaged stream is an error response, never a crash or a partial body.
  EXPECT_FALSE(table.get("/broken.js").has_value());
  // The entry exists, so the search ends there with an error; it does not go on to the shell,
  // though this table has one.
  EXPECT_EQ(serve_asset(table, "/broken.js").status, 500);

  const EmbeddedAsset no_shell[] = {entries[0]};
  AssetTable shell_less{no_shell, {}, {}};
  // With no /index.html the last candidate fails as well, and only then is the answer 404.
  EXPECT_EQ(serve_asset(shell_less, "/x").status, 404);
  EXPECT_EQ(serve_asset(shell_less, "/about").status, 200);
}

TEST(EmbeddedAssets, TheProgramsTableServesItsPageShellAndScripts) {
  const AssetTable& table = embedded_assets();
  AssetResponse page = serve_asset(table, "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.key, "/index.html");
  const std::string* policy = header(page, "Content-Security-Policy");
  ASSERT_NE(policy, nullptr);
  // Every script file's hash is in the table and in script-src.
  size_t scripts = 0;
  // The list is copied out of the temporary map before that map is destroyed at the end of the
  // statement.
  auto script_src = directives(*policy)["script-src"];
  for (const auto& e : table.entries) {
    if (content_type_for(e.key) != "text/javascript") continue;
    ++scripts;
    // The hash is taken over the unpacked bytes, as those are what a browser receives and hashes.
    auto body = table.get(e.key);
    ASSERT_TRUE(body.has_value()) << e.key;
    std::string hash = csp_hash_source(*body);
    EXPECT_NE(std::find(script_src.begin(), script_src.end(), hash), script_src.end()) << e.key;
  }
  EXPECT_EQ(scripts, table.global_script_hashes.size());
  // With no scripts at all, zero would equal zero above and the test would prove nothing.
  EXPECT_GE(scripts, 1u);
}

TEST(EmbedAssetsTool, HashesInlineScriptsOfPages) {
  fs::path dir = fs::temp_directory_path() / ("brevaan-embed-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left behind.
  fs::remove_all(dir);
  fs::create_directories(dir / "dist");
  // The page mixes a script with a src, an upper-case tag and a tag with an attribute; both inline
  // bodies must still be hashed, exactly as they stand between the tags.
  std::ofstream(dir / "dist/index.html")
      << "<html><head><script type=\"module\" src=\"/a.js\"></script>"
         "<SCRIPT>one()</SCRIPT><script data-x=\"1\">two()</script></head></html>";
  std::ofstream(dir / "dist/a.js") << "console.log(1)";
  fs::path out = dir / "table.cpp";
  std::string cmd = std::string(BREVAAN_BINARY_DIR) + "/brevaan_embed_assets --dist " +
                    (dir / "dist").string() + " --out " + out.string() + " --function t";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string text = read_file(out);
  EXPECT_NE(text.find(csp_hash_source("one()")), std::string::npos);
  EXPECT_NE(text.find(csp_hash_source("two()")), std::string::npos);
  EXPECT_NE(text.find(csp_hash_source("console.log(1)")), std::string::npos);
  EXPECT_EQ(text.find(csp_hash_source("")), std::string::npos);  // the module script is not inline

  // A folder without a page shell is a build error.
  fs::remove(dir / "dist/index.html");
  // The same command is run again with only the page removed, so nothing else can explain the
  // failure; its error text is kept out of the test log.
  EXPECT_NE(std::system((cmd + " 2>/dev/null").c_str()), 0);
  fs::remove_all(dir);
}

}  // namespace
