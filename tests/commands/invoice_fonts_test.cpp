// The invoice font cache against a loopback HTTPS font repository with a
// test CA: fetching, the size limit, refusing what is not a font, a damaged
// cache file fetched again, concurrent fetches, static instances of a
// variable font.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/network_endpoints.h"
#include "commands/commands_support.h"
#include "fonts/font_cache.h"
#include "pdf/export.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/tools.h"
#include "typesetter/typesetter.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

// The two fonts the tests hand out under whatever repository path they need: the bytes served as
// roboto, for instance, are Inter's. One is variable and one static because the cache makes
// instances from the first and gives out the second as it is.
const char* kVariableFont = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const char* kStaticFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// usWeightClass of a face's OS/2 table.
int weight_class(const std::string& bytes) {
  // READONLY mode lets the blob point into `bytes` without copying, so the string has to outlive
  // the blob and the face made from it.
  hb_blob_t* blob = hb_blob_create(bytes.data(), bytes.size(), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  // A face without an OS/2 table yields an empty blob here, which leaves `len` at 0 and makes the
  // function return -1.
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  unsigned len = 0;
  const char* d = hb_blob_get_data(os2, &len);
  // The weight is a big-endian 16-bit number at offset 4, hence the check for 6 bytes. Bytes 0x01
  // 0x90 give 1 << 8 | 0x90 = 400. Without the casts a signed char would turn 0x90 negative and
  // spoil the result. The value is read before the blob that owns `d` is destroyed.
  int w = len >= 6 ? (static_cast<unsigned char>(d[4]) << 8 | static_cast<unsigned char>(d[5])) : -1;
  hb_blob_destroy(os2);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return w;
}

// Fixture that points the process's font repository at a local HTTPS server. A test puts a body in
// `bodies_` through serve(), runs the command or calls the pdf functions on `data_`, and then
// looks at the files under fonts/invoice and at the number of requests the handler counted in
// `hits_`. A path without a body is answered with 404, so a test that serves nothing has an
// unreachable font.
class InvoiceFontsTest : public CommandsDbTest {
 protected:
  // Draft invoice i1 of a company that chose Roboto.
  void draft_invoice_i1_in_roboto() {
    // The company row has to be there already; the update only changes its font. The business goes
    // in before the invoice that refers to it. The invoice has no lines and zero totals, which is
    // enough for an export.
    exec(R"(
      UPDATE companies SET invoice_font = 'roboto';
      INSERT INTO businesses (id, company_id, name) VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'Klant');
      INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status,
                            subtotal, vat_total, total)
        VALUES ('i1', '00000000-0000-0000-0000-000000000001', 'b1', '2026-001', '2026-03-15', '2026-03-29',
                'draft', 0, 0, 0);
    )");
  }

  // Order matters here: the base fixture makes root() and the data folder, the server needs root()
  // for its certificates, and the endpoints can be set only once the server has an address and a
  // CA file.
  void SetUp() override {
    CommandsDbTest::SetUp();
    if (!fs::exists(kVariableFont) || !fs::exists(kStaticFont))
      GTEST_SKIP() << "needs fonts-inter-variable and fonts-dejavu-core (scripts/setup.sh)";
    server_ = std::make_unique<HttpsTestServer>(root() / "tls");
    server_->set_handler([this](const RecordedRequest& req) {
      // Drops the leading slash, so the path has the same form as the keys serve() stores.
      std::string path = req.path.substr(1);
      {
        // The handler runs while test code may be reading counts, so the counter has its own short
        // lock. It is released before the answer is built, so a delayed answer does not hold up
        // hits(). Requests that end in a 404 are counted too.
        std::lock_guard<std::mutex> g(mu_);
        ++hits_[path];
      }
      auto it = bodies_.find(path);
      CannedResponse answer;
      if (it == bodies_.end()) {
        answer.status = 404;
        answer.content_type = "text/plain";
        return answer;
      }
      answer.body = it->second;
      answer.content_type = "font/ttf";
      // The delay keeps a fetch going long enough for other threads to arrive while it is still
      // running.
      if (slow_) answer.delay = std::chrono::milliseconds(200);
      return answer;
    });
    base_ = server_->base_url();
    // The endpoints are shared by the whole process. The copy is kept so that TearDown can put
    // them back, and only the repository address and the CA file are changed.
    saved_ = network_endpoints();
    NetworkEndpoints e = saved_;
    e.font_repository_url = base_;
    e.ca_file = server_->ca_file().string();
    set_network_endpoints(e);
    data_ = root() / "administratie";
    ASSERT_TRUE(fs::exists(data_ / "brevaan.db")) << "the fixture's data folder";
  }
  void TearDown() override {
    // The server goes first, while the maps and the mutex its handler uses still exist. It is
    // declared ahead of them, so leaving it to the destructor would destroy it after them.
    server_.reset();
    set_network_endpoints(saved_);
    CommandsDbTest::TearDown();
  }
  // Serves `body` under the repository path of the font's n-th file.
  void serve(const std::string& id, size_t n, std::string body) {
    // `id` must be a known font and `n` within its files, since neither is checked here.
    std::string path(pdf::find_invoice_font(id)->files[n]);
    // The server sees the decoded path.
    std::string decoded;
    // Turns %XX into the byte it stands for: in "a%5Bb" the digits "5B" become '[', and skipping
    // two more characters goes on at 'b'. A '%' with fewer than two characters after it is copied
    // as it is. The two characters must be hex digits, or std::stoi throws.
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '%' && i + 2 < path.size()) {
        decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += path[i];
      }
    }
    bodies_[decoded] = std::move(body);
    // Keyed by id and file number run together, such as "roboto0", so hits() can find the decoded
    // path again.
    paths_[id + std::to_string(n)] = decoded;
  }
  int hits(const std::string& id, size_t n) {
    std::lock_guard<std::mutex> g(mu_);
    // Goes through the decoded path, the key the handler counts under, and not through the encoded
    // form in the font table.
    return hits_[paths_[id + std::to_string(n)]];
  }
  std::string address(const std::string& id, size_t n) {
    // Unlike serve(), this keeps the path encoded, because the error texts name the address in
    // that form.
    return base_ + "/" + std::string(pdf::find_invoice_font(id)->files[n]);
  }
  // Both roads to the cache, the command that fills it and the read of an
  // export, refuse the font with `text`.
  void expect_refused_both_ways(const std::string& id, const std::string& text) {
    // `id` and `text` are put into the JSON unescaped, so they must not hold quotes or
    // backslashes.
    CallAnswer a = call("ensure_invoice_font_cached", "{\"fontId\": \"" + id + "\"}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, "\"" + text + "\"");
    auto read = pdf::read_cached_invoice_font(data_, id);
    // A failed ASSERT leaves only this helper, not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), text);
  }

  std::unique_ptr<HttpsTestServer> server_;
  std::map<std::string, std::string> bodies_, paths_;
  std::map<std::string, int> hits_;
  std::mutex mu_;
  // Atomic because the test sets it while the server's handler may read it.
  std::atomic<bool> slow_{false};
  std::string base_;
  NetworkEndpoints saved_;
  fs::path data_;
};

// Counts requests per file to show that a half-filled cache is completed rather than fetched anew.
// After the second file is removed, the first stays at 1 request and the second goes to 2. File 0
// is stored under the plain id and file 1 with "-1" behind it.
TEST_F(InvoiceFontsTest, CommandFetchesBothFilesOfTheSerifFamilyAndOnlyWhatIsMissing) {
  serve("ibm-plex-serif", 0, testing::read_file(kStaticFont));
  serve("ibm-plex-serif", 1, testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  CallAnswer a = call("ensure_invoice_font_cached", R"({"fontId": "ibm-plex-serif"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(testing::read_file(data_ / "fonts/invoice/ibm-plex-serif.ttf"), testing::read_file(kStaticFont));
  EXPECT_TRUE(fs::exists(data_ / "fonts/invoice/ibm-plex-serif-1.ttf"));

  fs::remove(data_ / "fonts/invoice/ibm-plex-serif-1.ttf");
  ASSERT_TRUE(call("ensure_invoice_font_cached", R"({"fontId": "ibm-plex-serif"})").ok);
  EXPECT_EQ(hits("ibm-plex-serif", 0), 1);
  EXPECT_EQ(hits("ibm-plex-serif", 1), 2);

  auto faces = pdf::read_cached_invoice_font(data_, "ibm-plex-serif");
  ASSERT_TRUE(faces) << faces.error();
  EXPECT_EQ(faces->size(), 2u);  // static files are given as they are
}

TEST_F(InvoiceFontsTest, UnknownIdsAndAMissingDataFolder) {
  // Ids that are not in the font table succeed without doing anything, and not even the folder is
  // made. "Roboto" with a capital is such an id, so the match is case-sensitive.
  for (const char* id : {"default", "Roboto", ""}) {
    CallAnswer a = call("ensure_invoice_font_cached", std::string(R"({"fontId": ")") + id + "\"}");
    EXPECT_TRUE(a.ok) << id << ": " << a.json;
  }
  EXPECT_FALSE(fs::exists(data_ / "fonts"));
  // Without config.json the command cannot tell where the data folder is, although the folder
  // itself is still there.
  ASSERT_TRUE(fs::remove(root() / "config" / "nl.tarvik.brevaan" / "config.json"));
  CallAnswer a = call("ensure_invoice_font_cached", R"({"fontId": "roboto"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"Data path not available\"");
  EXPECT_EQ(hits("roboto", 0), 0);
}

TEST_F(InvoiceFontsTest, RefusedDownloads) {
  std::string font = testing::read_file(kStaticFont);
  // Pads a real font with zero bytes to exactly the limit of 16777216 bytes. It still counts as a
  // font, so this case passes, and the next one, a single byte longer, can fail on size alone.
  std::string at_limit = font + std::string(pdf::kFontSizeLimit - font.size(), '\0');
  struct Case {
    const char* what;
    std::string body;
    bool served;
    std::string error;  // empty: stored
  };
  // Bodies that begin with a zero byte are built with an explicit length, since a plain literal
  // would end at that byte and give an empty string. The sizes in the texts follow from the
  // bodies: 4 signature bytes and 500 times 'j' make 504.
  std::vector<Case> cases = {
      {"exactly at the limit", at_limit, true, ""},
      {"one byte more", at_limit + "x", true, "Font at {A} exceeds the 16777216 byte limit."},
      {"three bytes", std::string("\x00\x01\x00", 3), true, "Download from {A} is not a font file (3 bytes)."},
      {"an HTML page with status 200", "<html>not found</html>", true,
       "Download from {A} is not a font file (22 bytes)."},
      {"a signature followed by junk", std::string("\x00\x01\x00\x00", 4) + std::string(500, 'j'), true,
       "Download from {A} is not a font file (504 bytes)."},
      {"not there (404)", "", false, "Failed to download font from {A}: HTTP status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no cache and no served body. Otherwise the font stored by the first
    // case would satisfy the later ones without a download.
    fs::remove_all(data_ / "fonts");
    bodies_.clear();
    if (c.served) serve("source-sans-3", 0, c.body);
    auto r = pdf::download_invoice_font(data_, "source-sans-3");
    std::string expected = c.error;
    // The address is known only once the server runs, so the table holds {A} and the real one is
    // filled in here.
    if (auto p = expected.find("{A}"); p != std::string::npos) expected.replace(p, 3, address("source-sans-3", 0));
    if (expected.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(fs::file_size(data_ / "fonts/invoice/source-sans-3.ttf"), pdf::kFontSizeLimit);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), expected);
      EXPECT_FALSE(fs::exists(data_ / "fonts/invoice/source-sans-3.ttf"));
    }
    // The iterator throws when the folder is missing, and it was removed at the start of the case,
    // so a refused download must also have created fonts/invoice.
    for (const auto& e : fs::directory_iterator(data_ / "fonts/invoice"))
      EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << "a temporary file left: " << e.path();
  }
}

TEST_F(InvoiceFontsTest, AnUntrustedServerIsRefused) {
  NetworkEndpoints e = network_endpoints();
  // A font file holds no certificate, so the server's chain cannot be verified against it.
  // TearDown restores the endpoints from `saved_`, not from this copy.
  e.ca_file = kStaticFont;  // not the server's root
  set_network_endpoints(e);
  serve("roboto", 0, testing::read_file(kVariableFont));
  auto r = pdf::download_invoice_font(data_, "roboto");
  ASSERT_FALSE(r);
  // rfind with position 0 tests for a prefix. What follows the colon is the TLS failure's own
  // wording, which is not pinned down here.
  EXPECT_EQ(r.error().rfind("Failed to download font from " + address("roboto", 0) + ": ", 0), 0u) << r.error();
}

TEST_F(InvoiceFontsTest, DamagedCacheFilesAreFetchedAgain) {
  std::string font = testing::read_file(kStaticFont);
  serve("ibm-plex-sans", 0, font);
  fs::create_directories(data_ / "fonts/invoice");
  // Four kinds of damage: too short for a signature, a font cut off at a third, a good signature
  // with junk behind it, and an empty file. The second and third show that looking at the first
  // four bytes is not enough.
  for (std::string damaged : {std::string("abc"), font.substr(0, font.size() / 3),
                              std::string("\x00\x01\x00\x00", 4) + std::string(100, 'x'), std::string()}) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the download looks at it.
    std::ofstream(data_ / "fonts/invoice/ibm-plex-sans.ttf", std::ios::binary) << damaged;
    auto r = pdf::download_invoice_font(data_, "ibm-plex-sans");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(testing::read_file(data_ / "fonts/invoice/ibm-plex-sans.ttf"), font) << damaged.size() << " bytes before";
  }
  // A good cache file is not fetched again.
  int before = hits("ibm-plex-sans", 0);
  // The last round of the loop left a good file behind, which is what this call finds.
  ASSERT_TRUE(pdf::download_invoice_font(data_, "ibm-plex-sans"));
  EXPECT_EQ(hits("ibm-plex-sans", 0), before);
}

TEST_F(InvoiceFontsTest, ConcurrentFetchesLeaveOneValidFile) {
  serve("newsreader", 0, testing::read_file(kVariableFont));
  // With 200 ms per answer the four threads overlap, so three of them ask for the font while the
  // first is still fetching it.
  slow_ = true;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // Threads only count failures, and the expectations run on the main thread after the joins.
      if (!pdf::download_invoice_font(data_, "newsreader")) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(hits("newsreader", 0), 1);  // one fetch; the others found it cached
  EXPECT_EQ(testing::read_file(data_ / "fonts/invoice/newsreader.ttf"), testing::read_file(kVariableFont));
}

// An export reads the cache as the last read left it only while its files
// stay as they were: a cache file damaged after it was found good is fetched
// again, a removed instance is made again, and a file replaced by another
// font is read anew.
TEST_F(InvoiceFontsTest, ACacheFileChangedAfterAReadIsReadAgain) {
  const std::string variable = testing::read_file(kVariableFont);
  serve("roboto", 0, variable);
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  auto first = pdf::read_cached_invoice_font(data_, "roboto");
  ASSERT_TRUE(first) << first.error();
  // One variable file gives four faces, one for each layout weight.
  ASSERT_EQ(first->size(), 4u);
  auto kept = pdf::read_cached_invoice_font(data_, "roboto");
  ASSERT_TRUE(kept) << kept.error();
  for (size_t i = 0; i < kept->size(); ++i) {
    // same_object asks whether both handles share the same bytes in memory; equal contents in a
    // second copy would not do.
    EXPECT_TRUE((*kept)[i].same_object((*first)[i])) << "an unchanged face is handed out as it was read, uncopied";
  }
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  // Taken after one more download, so that the count below can rise only because of the damage.
  const int fetched = hits("roboto", 0);

  const fs::path cached = data_ / "fonts/invoice/roboto.ttf";
  std::ofstream(cached, std::ios::binary | std::ios::trunc) << "abc";
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  EXPECT_EQ(hits("roboto", 0), fetched + 1);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both fonts in full when they differ.
  EXPECT_TRUE(testing::read_file(cached) == variable);

  // The instance for weight 700 is a file of its own beside the variable font. Removing it leaves
  // the source whole, and the next download has to produce the same bytes again.
  const fs::path instance = data_ / "fonts/invoice" / pdf::invoice_font_instance_name("roboto.ttf", 700);
  const std::string bold = testing::read_file(instance);
  fs::remove(instance);
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  EXPECT_TRUE(testing::read_file(instance) == bold);
  auto again = pdf::read_cached_invoice_font(data_, "roboto");
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again == *first);
  // back() is the 700 face, the one whose file was made again. Its contents equal the earlier
  // read, but it must not be the object kept from before.
  EXPECT_FALSE(again->back().same_object(first->back())) << "read anew";

  // A static face in the place of the family's only file: read as it is now.
  serve("ibm-plex-sans", 0, testing::read_file(kStaticFont));
  ASSERT_TRUE(pdf::download_invoice_font(data_, "ibm-plex-sans"));
  auto plex = pdf::read_cached_invoice_font(data_, "ibm-plex-sans");
  ASSERT_TRUE(plex) << plex.error();
  const std::string other = testing::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  // Another complete font, not a damaged one: the reader has to notice that the file changed and
  // give the new bytes, not the face it read a moment ago.
  std::ofstream(data_ / "fonts/invoice/ibm-plex-sans.ttf", std::ios::binary | std::ios::trunc) << other;
  auto replaced = pdf::read_cached_invoice_font(data_, "ibm-plex-sans");
  ASSERT_TRUE(replaced) << replaced.error();
  ASSERT_EQ(replaced->size(), 1u);
  EXPECT_TRUE(replaced->front() == other);
}

TEST_F(InvoiceFontsTest, VariableFontsGetStaticInstancesOfTheLayoutWeights) {
  serve("roboto", 0, testing::read_file(kVariableFont));
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  auto faces = pdf::read_cached_invoice_font(data_, "roboto");
  ASSERT_TRUE(faces) << faces.error();
  ASSERT_EQ(faces->size(), 4u);
  std::vector<int> weights;
  for (const std::string& f : *faces) {
    EXPECT_FALSE(pdf::is_variable_font(f));
    EXPECT_TRUE(pdf::is_usable_font(f));
    weights.push_back(weight_class(f));
  }
  // The order counts too: faces come from light to bold, which lets other tests take back() for
  // the boldest.
  EXPECT_EQ(weights, (std::vector<int>{400, 500, 600, 700}));
}

// Something that is no font file of ours in a cache file's place: a named
// pipe, a 2 GiB file (sparse), a link to a font elsewhere, a folder. The
// command and the reader answer at once with a Dutch text naming the file,
// without reading it or fetching anything, and leave it where it is; an
// export with that font is set in the built-in fonts instead.
TEST_F(InvoiceFontsTest, ACacheFileThatIsNoFontFileOfOursIsRefusedUnread) {
  // The font is available from the server, so a fetch would succeed and show up in the count
  // checked after the loop.
  serve("roboto", 0, testing::read_file(kVariableFont));
  const fs::path file = data_ / "fonts/invoice/roboto.ttf";
  std::ofstream(root() / "elders.ttf", std::ios::binary) << testing::read_file(kStaticFont);
  const std::string not_regular = " is geen gewoon bestand; verwijder het, dan wordt het lettertype opnieuw gedownload.";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular},
      {"a 2 GiB file",
       [&] {
         // The file starts with a complete font and is then stretched with a hole, so nothing but
         // its size can be the reason for refusal. The braces make the shift 64-bit: 2 << 30 is
         // 2147483648, one more than a 32-bit int holds.
         std::ofstream(file, std::ios::binary) << testing::read_file(kStaticFont);
         fs::resize_file(file, std::uintmax_t{2} << 30);
       },
       " is groter dan 16 MB; verwijder het, dan wordt het lettertype opnieuw gedownload."},
      {"a link to a font elsewhere", [&] { fs::create_symlink(root() / "elders.ttf", file); }, not_regular},
      {"a folder", [&] { fs::create_directory(file); }, not_regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all takes away a link or pipe itself and leaves a link's target alone, so each case
    // can put its own object at the same path.
    fs::remove_all(data_ / "fonts");
    fs::create_directories(file.parent_path());
    c.make();
    const std::string text = "Het lettertypebestand fonts/invoice/roboto.ttf" + c.text;
    ASSERT_NO_FATAL_FAILURE(expect_refused_both_ways("roboto", text));
    // symlink_status looks at the link itself; plain fs::exists would follow it and answer for the
    // font elsewhere.
    EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "left where it is";
  }
  EXPECT_EQ(hits("roboto", 0), 0);
  // Had anything been written through the link, this file would have changed.
  EXPECT_EQ(testing::read_file(root() / "elders.ttf"), testing::read_file(kStaticFont));

  fs::remove_all(data_ / "fonts");
  fs::create_directories(file.parent_path());
  // Opening a pipe for reading blocks until someone opens it for writing, so an export that simply
  // opened the file would hang here.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  draft_invoice_i1_in_roboto();
  const fs::path pdf = root() / "factuur.pdf";
  CallAnswer exported = call("export_invoice_pdf", R"({"invoiceId": "i1", "path": ")" + pdf.string() + "\"}");
  EXPECT_TRUE(exported.ok) << exported.json;
  EXPECT_TRUE(fs::exists(pdf));
}

// fonts/ or fonts/invoice swapped for a link to a folder outside the data
// folder: nothing is fetched, and nothing is read or written out there.
TEST_F(InvoiceFontsTest, ALinkedCacheFolderIsNeverUsed) {
  serve("roboto", 0, testing::read_file(kVariableFont));
  const fs::path outside = root() / "buiten";
  struct Case {
    const char* link;  // in the data folder
    const char* named;
    fs::path font_outside;  // a font the link would lead to
  };
  const std::vector<Case> cases = {
      {"fonts", "fonts", outside / "invoice" / "roboto.ttf"},
      {"fonts/invoice", "fonts/invoice", outside / "roboto.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Removes only the link of the previous case, not what it points to, which is why the outside
    // folder is cleared separately.
    fs::remove_all(data_ / "fonts");
    fs::remove_all(outside);
    fs::create_directories(c.font_outside.parent_path());
    // A real font waits behind the link, so reading through it would succeed; the refusal must
    // come from the folder being a link.
    std::ofstream(c.font_outside, std::ios::binary) << testing::read_file(kStaticFont);
    fs::create_directories((data_ / c.link).parent_path());
    // Both cases link to the outside folder itself. Through "fonts" the cache path leads to
    // buiten/invoice/roboto.ttf, through "fonts/invoice" to buiten/roboto.ttf, which is where the
    // font was put.
    fs::create_directory_symlink(std::string(c.link) == "fonts" ? outside : c.font_outside.parent_path(),
                                 data_ / c.link);
    const std::string text = std::string("De map ") + c.named +
                             " in de gegevensmap is geen gewone map; lettertypen worden daar niet gelezen of "
                             "opgeslagen.";
    ASSERT_NO_FATAL_FAILURE(expect_refused_both_ways("roboto", text));
    size_t files_outside = 0;
    for (const auto& e : fs::recursive_directory_iterator(outside)) files_outside += e.is_regular_file();
    // A downloaded font or a made instance out there would raise the count above the one file
    // placed by the case.
    EXPECT_EQ(files_outside, 1u) << "only the font that was there";
  }
  EXPECT_EQ(hits("roboto", 0), 0);
}

TEST_F(InvoiceFontsTest, TheEngineSetsRealWeightsFromTheStaticInstances) {
  // The served variable font is named "Inter", so the document names that
  // family; the layouts name the table's family the same way.
  serve("roboto", 0, testing::read_file(kVariableFont));
  ASSERT_TRUE(pdf::download_invoice_font(data_, "roboto"));
  auto faces = pdf::read_cached_invoice_font(data_, "roboto");
  ASSERT_TRUE(faces) << faces.error();
  pdf::TypesetRequest request;
  // Four pieces of text in weights 400, 500, 600 and, for the starred word, 700. Fallback is off,
  // so a weight that is missing cannot be covered by some other family.
  request.source = "#set text(font: \"Inter\", fallback: false)\nGewoon #text(weight: 500)[Medium] "
                   "#text(weight: 600)[Halfvet] *Vet*\n";
  request.fonts = *faces;
  pdf::NodeTypesetter typesetter;
  pdf::TypesetResult result = typesetter.typeset(request);
  ASSERT_TRUE(result.ok()) << result.error;
  fs::path pdf = root() / "weights.pdf";
  std::ofstream(pdf, std::ios::binary) << result.pdf;
  std::string fonts = run_tool("pdffonts '" + pdf.string() + "'");
  // One embedded face per weight, and nothing else.
  size_t faces_used = 0, lines = 0;
  // Counts how often the family name appears in the output, going on one character past each find.
  for (size_t at = fonts.find("Inter"); at != std::string::npos; at = fonts.find("Inter", at + 1)) ++faces_used;
  for (char c : fonts) lines += c == '\n';
  EXPECT_EQ(faces_used, 4u) << fonts;
  // pdffonts prints two heading lines and then one line per font, so four faces make six lines. A
  // seventh would mean that another font got into the document.
  EXPECT_EQ(lines, 2u + 4u) << fonts;
}

TEST_F(InvoiceFontsTest, ReadingAFontThatIsNotFullyCached) {
  serve("ibm-plex-serif", 0, testing::read_file(kStaticFont));
  fs::create_directories(data_ / "fonts/invoice");
  // The family has two files and only the first is put in place, so the reader must fail on the
  // second instead of returning half a family.
  std::ofstream(data_ / "fonts/invoice/ibm-plex-serif.ttf", std::ios::binary) << testing::read_file(kStaticFont);
  auto r = pdf::read_cached_invoice_font(data_, "ibm-plex-serif");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Font not cached? Run ensure_invoice_font_cached first. Read error: ", 0), 0u);
  // The reader refuses an unknown id, whereas the command accepts one and does nothing.
  EXPECT_FALSE(pdf::read_cached_invoice_font(data_, "nope"));
}

}  // namespace
}  // namespace brevaan::testing

namespace brevaan::testing {
namespace {

// A chosen font that cannot be fetched is said in the export's notice, as
// an unusable logo is; once it is there, the notice is gone.
TEST_F(InvoiceFontsTest, AnExportSaysWhenTheChosenFontIsNotThere) {
  // Nothing is served yet, so the repository answers 404 for Roboto. The export must still succeed
  // and report the font only in its notice.
  draft_invoice_i1_in_roboto();
  const fs::path pdf = root() / "factuur.pdf";
  const std::string args = R"({"invoiceId": "i1", "path": ")" + pdf.string() + R"(", "withNotice": true})";
  // The local variable `pdf` does not get in the way of the namespace: a name before :: is looked
  // up among namespaces and types only.
  std::string missing = pdf::kFontLeftOutText;
  // Fills the text's placeholder with the font's display name. The text must contain %s, or
  // replace throws.
  missing.replace(missing.find("%s"), 2, "Roboto");
  CallAnswer first = call("export_invoice_pdf", args);
  ASSERT_TRUE(first.ok) << first.json;
  // (beside whatever else the notice says of the company)
  EXPECT_NE(first.json.find(missing), std::string::npos) << first.json;

  serve("roboto", 0, testing::read_file(kVariableFont));
  // No ensure_invoice_font_cached call comes in between: the export itself has to try the fetch
  // again, and the earlier failure must not be remembered.
  CallAnswer second = call("export_invoice_pdf", args);
  ASSERT_TRUE(second.ok) << second.json;
  // Looks for the bare Dutch word instead of the whole text, so any remark about the font would
  // fail the test.
  EXPECT_EQ(second.json.find("lettertype"), std::string::npos) << second.json;
}

}  // namespace
}  // namespace brevaan::testing
