// Receipt and logo files in a real data folder: copying in, the one path
// form that is accepted, reading as a data address, deleting, and the
// config.json faults; then a round trip through the command table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "commands/company.h"
#include "commands/expenses.h"
#include "commands/file_management.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "expenses_support.h"
#include "shell/headless/scripted.h"
#include "support/small_filesystem.h"

namespace brevaan::expense_tests {
namespace {

namespace fs = std::filesystem;

// Tests that put this id in a ScopedUuidSequence know beforehand under which name a copy will be
// stored, so they can compare the whole path.
constexpr const char* kUuid = "0a1b2c3d-0000-4000-8000-00000000abcd";

// Sources are written to a downloads folder of their own, apart from attachments(), so a test can
// list attachments() and see just what the commands left there.
class FileManagementTest : public AdministrationTest {
 protected:
  // Gives the path of a source file, making its folder first. The same name gives the same path
  // again, so a test that loops over contents may reuse one name.
  fs::path picked(const std::string& name, const std::string& bytes = "inhoud") {
    fs::path dir = root() / "home" / "Downloads";
    fs::create_directories(dir);
    write_file(dir / name, bytes);
    return dir / name;
  }
};

// The stored name is the id plus the last extension, in the case the user's file had. Each round
// then reads and deletes the file through the other commands, which shows that the path a copy
// returns is one they accept.
TEST_F(FileManagementTest, CopyKeepsTheExtensionAsSpelled) {
  struct Case {
    std::string name;
    std::string stored;
  };
  // Only the part after the last dot counts: archive.tar.gz becomes .gz, not .tar.gz. A name that
  // merely starts or ends with a dot has no extension, and the stored name is then the bare id.
  const std::vector<Case> cases = {
      {"Scan.PDF", std::string("attachments/") + kUuid + ".PDF"},
      {"report.pdf", std::string("attachments/") + kUuid + ".pdf"},
      {"archive.tar.gz", std::string("attachments/") + kUuid + ".gz"},
      {"README", std::string("attachments/") + kUuid},
      {".profile", std::string("attachments/") + kUuid},
      {"photo.", std::string("attachments/") + kUuid},
      // An extension the reading commands would refuse is not kept.
      {"x.b\\c", std::string("attachments/") + kUuid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path source = picked(c.name, "bytes of " + c.name);
    // A fresh sequence in each round hands out the same id again. That works only because the
    // round ends by deleting its copy; otherwise the next one would be refused with "File exists".
    clock::ScopedUuidSequence ids({kUuid});
    auto r = copy_attachment(source.string());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.stored);
    EXPECT_EQ(read_file(data() / *r), "bytes of " + c.name);
    // The source must still be there with its bytes: the command copies the user's file, it does
    // not move it.
    EXPECT_EQ(read_file(source), "bytes of " + c.name);
    // What was stored can be read and removed again.
    EXPECT_EQ(error_of(get_logo_base64(*r)), "<ok>");
    EXPECT_EQ(error_of(delete_attachment(*r)), "<ok>");
    EXPECT_TRUE(fs::is_empty(attachments()));
  }
}

// The folder is removed once, before the loop, so it is the first refused call that has to bring
// it back. A refusal therefore still leaves an existing, empty attachments folder.
TEST_F(FileManagementTest, CopyMakesTheFolderAndRefusesWhatIsNoFile) {
  fs::remove_all(attachments());
  struct Case {
    std::string source;
    std::string error;
  };
  // The first three have no file name at their end ("/", nothing, "..") and are refused as paths.
  // The last has a proper name, so it gets as far as the copying and carries the system's reason.
  const std::vector<Case> cases = {
      {"/", "Invalid source path"},
      {"", "Invalid source path"},
      {(root() / "home" / "..").string(), "Invalid source path"},
      {(root() / "bestaat-niet.pdf").string(), "Failed to copy file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = copy_attachment(c.source);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(fs::is_directory(attachments()));
    EXPECT_TRUE(fs::is_empty(attachments()));
  }
}

// A copy reaches its final name only whole: a failure halfway (here a
// source that cannot be read as a file) and a name that is already taken
// leave nothing behind but what was there.
TEST_F(FileManagementTest, CopyLeavesNoPartialOrHiddenFile) {
  // A folder with a file-like name passes the check on the path and fails only later, when its
  // contents are to be read.
  fs::create_directories(root() / "map.pdf");
  // This takes the very name the fixed id leads to. The folder case still answers "Is a
  // directory", so a bad source is reported before the taken name is.
  write_file(attachments() / (std::string(kUuid) + ".pdf"), "eerder");
  struct Case {
    std::string source;
    std::string error;
  };
  const std::vector<Case> cases = {
      {(root() / "map.pdf").string(), "Failed to copy file: Is a directory"},
      {picked("bon.pdf").string(), "Failed to copy file: File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    clock::ScopedUuidSequence ids({kUuid});
    EXPECT_EQ(error_of(copy_attachment(c.source)), c.error);
    std::vector<std::string> names;
    // The iterator also gives names that start with a dot, so a temporary file left under a hidden
    // name would make the comparison fail.
    for (const auto& e : fs::directory_iterator(attachments())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{std::string(kUuid) + ".pdf"});
    EXPECT_EQ(read_file(attachments() / (std::string(kUuid) + ".pdf")), "eerder");
  }
}

TEST_F(FileManagementTest, ALogoThePdfsCannotUseIsRefusedWhereItIsChosen) {
  // 20 MiB with a PNG head (sparse), and one of exactly the cap.
  const fs::path big = picked("groot.png", "\x89PNG\r\n\x1a\n");
  fs::resize_file(big, 20u << 20);
  const fs::path edge = picked("rand.png", "\x89PNG\r\n\x1a\n");
  // The cap itself is still allowed: a file is refused from kMaxLogoBytes + 1 on. Behind the eight
  // signature bytes this file holds only zeros, and it is accepted all the same.
  fs::resize_file(edge, kMaxLogoBytes);

  // The second argument makes the copy subject to the logo's limits. Without it the same file is
  // taken as a receipt, as the call further down shows.
  EXPECT_EQ(error_of(copy_attachment(big.string(), "logo")), kLogoTooLargeText);
  EXPECT_TRUE(fs::is_empty(attachments()));  // nothing was copied
  auto at_cap = copy_attachment(edge.string(), "logo");
  ASSERT_TRUE(at_cap.ok()) << at_cap.error();
  // A receipt has no such cap.
  auto receipt = copy_attachment(big.string());
  ASSERT_TRUE(receipt.ok()) << receipt.error();

  // Saving the company with the big file as its new logo is refused too;
  // with the file at the cap it is stored.
  auto company = get_company(conn());
  ASSERT_TRUE(company.ok()) << company.error();
  Company c = *company;
  // The big file is already inside attachments/, copied as a receipt. The check at saving is what
  // keeps it from becoming the logo by that way round.
  c.logo_path = *receipt;
  EXPECT_EQ(error_of(update_company(conn(), c)), kLogoTooLargeText);
  // The refused update must leave the row as it was, so the column is still NULL.
  EXPECT_EQ(rows("SELECT logo_path FROM companies"), std::vector<std::string>{"NULL"});
  c.logo_path = *at_cap;
  EXPECT_EQ(error_of(update_company(conn(), c)), "<ok>");

  // A logo stored before the check was made keeps the rest of the page
  // savable: only a newly chosen logo is weighed.
  exec("UPDATE companies SET logo_path = '" + *receipt + "'");
  // The path is now equal to the one in the row, so it counts as unchanged and only the name is
  // new. The same path was refused above, when the row held another value.
  c.logo_path = *receipt;
  c.name = "Nieuwe naam";
  EXPECT_EQ(error_of(update_company(conn(), c)), "<ok>");
}

// A PNG whose header chunk states `width` × `height` pixels (the picture
// data itself is never looked at before the check).
std::string png_of(uint32_t width, uint32_t height) {
  // The length 16 has to be given: the literal contains zero bytes, and without it the string
  // would end after the eight signature bytes. The 16 are the signature, four bytes of chunk
  // length and the four letters IHDR.
  std::string b("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
  for (uint32_t v : {width, height}) {
    // PNG stores numbers with the highest byte first, so the shifts run 24, 16, 8, 0. A height of
    // 4001 (0xFA1) becomes the bytes 00 00 0F A1.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
  // Five more bytes complete the chunk: 4 for the width, 4 for the height and these 5 make the 13
  // (0x0d) announced as its length. Four zero bytes fill the place of the checksum.
  b += std::string("\x08\x02\x00\x00\x00", 5) + std::string(4, '\0') + "rest van het bestand";
  return b;
}

TEST_F(FileManagementTest, ALogoWithMorePixelsThanAPdfCanDrawIsRefusedWhereItIsChosen) {
  struct Case {
    uint32_t width;
    uint32_t height;
    std::string refusal;  // empty: accepted
  };
  // Each side is held to 4000 by itself, not the area: 300 × 4001 is only some 1.2 million pixels
  // and is refused, while 4000 × 4000, 16 million, is accepted. The width 2147483647 is the
  // largest signed 32-bit number and must appear unharmed in the sentence.
  const std::vector<Case> cases = {
      {20000, 20000,
       "Het logo is te groot om te tekenen: 20000 × 20000 pixels, hoogstens 4000 × 4000. Kies een kleiner "
       "bestand of verklein het logo eerst."},
      {2147483647, 1,
       "Het logo is te groot om te tekenen: 2147483647 × 1 pixels, hoogstens 4000 × 4000. Kies een kleiner "
       "bestand of verklein het logo eerst."},
      {300, 4001,
       "Het logo is te groot om te tekenen: 300 × 4001 pixels, hoogstens 4000 × 4000. Kies een kleiner bestand "
       "of verklein het logo eerst."},
      {4000, 4000, ""},
  };
  auto company = get_company(conn());
  ASSERT_TRUE(company.ok()) << company.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The same file name is written anew in each round; the copies do not collide, because no
    // fixed id is set here and each gets its own name.
    const fs::path file = picked("logo.png", png_of(c.width, c.height));
    auto copied = copy_attachment(file.string(), "logo");
    EXPECT_EQ(copied.ok() ? "" : copied.error(), c.refusal);
    // The same file as a receipt is a file like any other.
    auto receipt = copy_attachment(file.string());
    ASSERT_TRUE(receipt.ok()) << receipt.error();
    // A stored file chosen as the company's logo is weighed the same way.
    Company with = *company;
    // The path is new to the row in every round, so the logo is weighed each time: the refused
    // rounds store nothing and each receipt has its own name.
    with.logo_path = *receipt;
    EXPECT_EQ(error_of(update_company(conn(), with)), c.refusal.empty() ? "<ok>" : c.refusal);
  }
}

TEST_F(FileManagementTest, AReceiptAboveItsCapIsRefusedBeforeAnythingIsCopied) {
  // One byte above the cap and, below, exactly at it: the two files pin down that the limit is
  // inclusive.
  const fs::path big = picked("film.mp4", "begin");
  fs::resize_file(big, kMaxReceiptBytes + 1);  // sparse
  const fs::path edge = picked("scan.pdf", "%PDF-");
  fs::resize_file(edge, kMaxReceiptBytes);
  EXPECT_EQ(error_of(copy_attachment(big.string())), kReceiptTooLargeText);
  EXPECT_TRUE(fs::is_empty(attachments()));
  auto at_cap = copy_attachment(edge.string());
  ASSERT_TRUE(at_cap.ok()) << at_cap.error();
  // The returned path is relative to the data folder, so it has to be joined to data(). Comparing
  // sizes is enough to show that the large copy is complete.
  EXPECT_EQ(fs::file_size(data() / *at_cap), kMaxReceiptBytes);
}

TEST_F(FileManagementTest, ACopyToAFullDiskSaysSoInDutchAndLeavesNothing) {
  // The disk is asked to be twice the size of the 128 KiB receipt, so the first copy fits and it
  // takes fill() to make the second one fail.
  testing::SmallFilesystem disk(root() / "stick", 256 * 1024);
  if (!disk.available()) GTEST_SKIP() << disk.why();
  // The data folder moves to the small disk for the rest of this test. That is why the listing
  // below looks in disk.path() and not in attachments().
  write_config("{\"data_path\": \"" + disk.path().string() + "\"}");
  const fs::path receipt = picked("bon.jpg", std::string(128 * 1024, 'b'));
  auto first = copy_attachment(receipt.string());
  ASSERT_TRUE(first.ok()) << first.error();
  disk.fill();
  EXPECT_EQ(error_of(copy_attachment(receipt.string())), kCopyDiskFullText);
  // The earlier receipt stays; the failed copy left no file, hidden or not.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(disk.path() / "attachments")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{fs::path(*first).filename()});
  disk.empty();
  EXPECT_TRUE(copy_attachment(receipt.string()).ok());
}

// The link points to a folder that exists and can be written, so following it would succeed
// unnoticed. The copy has to refuse the link itself.
TEST_F(FileManagementTest, CopyRefusesALinkedAttachmentsFolder) {
  fs::remove_all(attachments());
  fs::create_directories(root() / "elders");
  fs::create_directory_symlink(root() / "elders", attachments());
  auto r = copy_attachment(picked("bon.pdf").string());
  ASSERT_FALSE(r.ok());
  // A search backwards from position 0 can match only at the start, so this compares the fixed
  // beginning and leaves the system's reason after it open.
  EXPECT_EQ(r.error().rfind("Failed to create attachments directory: ", 0), 0u) << r.error();
  EXPECT_TRUE(fs::is_empty(root() / "elders"));
}

TEST_F(FileManagementTest, ReadingCommandsAcceptOnlyAPlainNameInAttachments) {
  const fs::path outside = root() / "geheim.txt";
  write_file(outside, "geheim");
  write_file(attachments() / "logo.png", "png");
  // This folder and its file are real and lie inside attachments/. The file is refused only
  // because its path has one part too many.
  fs::create_directories(attachments() / "map");
  write_file(attachments() / "map" / "diep.png", "png");
  // The name of the link is as plain as that of logo.png, so its form gives no reason to refuse
  // it; that takes a look at the entry itself.
  fs::create_symlink(outside, attachments() / "link.png");

  // Some of these would reach an existing file if they were resolved, such as
  // ./attachments/logo.png. What counts is the spelling: "attachments/", then one name without
  // slash, backslash or dot parts.
  const std::vector<std::string> refused = {
      "../geheim.txt",
      "attachments/../brevaan.db",
      "attachments/../../geheim.txt",
      "attachments/..\\brevaan.db",
      "attachments\\logo.png",
      outside.string(),
      "/etc/passwd",
      "C:\\Windows\\win.ini",
      "brevaan.db",
      "attachments",
      "attachments/",
      "attachments/.",
      "attachments/..",
      "attachments/map/diep.png",
      "./attachments/logo.png",
      "attachments/link.png",
  };
  for (const std::string& p : refused) {
    SCOPED_TRACE(p);
    auto path = get_attachment_path(p);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "Invalid path");
    auto logo = get_logo_base64(p);
    ASSERT_FALSE(logo.ok());
    EXPECT_EQ(logo.error(), "Invalid path");
    auto gone = delete_attachment(p);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error(), "Invalid path");
  }
  // The delete command had every one of these paths, so all the targets are checked afterwards.
  // The link is tested with is_symlink, which looks at the link and not at the file behind it.
  EXPECT_EQ(read_file(outside), "geheim");
  EXPECT_TRUE(fs::exists(data() / "brevaan.db"));
  EXPECT_TRUE(fs::exists(attachments() / "logo.png"));
  EXPECT_TRUE(fs::exists(attachments() / "map" / "diep.png"));
  EXPECT_TRUE(fs::is_symlink(attachments() / "link.png"));
}

// attachments/ made into a link to the data folder would put the database
// file at attachments/brevaan.db.
TEST_F(FileManagementTest, ALinkedAttachmentsFolderIsNotFollowed) {
  fs::remove_all(attachments());
  fs::create_directory_symlink(data(), attachments());
  // Each call is wrapped to return its error as text, so that commands with different results fit
  // in one list. The delete is among them, hence the check on the database file at the end.
  for (auto run : std::vector<std::function<std::string()>>{
           [] { return error_of(get_logo_base64("attachments/brevaan.db")); },
           [] { return error_of(get_attachment_path("attachments/brevaan.db")); },
           [] { return error_of(delete_attachment("attachments/brevaan.db")); }}) {
    EXPECT_EQ(run(), "Invalid path");
  }
  EXPECT_TRUE(fs::exists(data() / "brevaan.db"));
}

TEST_F(FileManagementTest, AttachmentPathJoinsTheDataFolder) {
  // The file does not exist, and the path is answered all the same: this command works out where a
  // file belongs and does not ask for its presence.
  auto r = get_attachment_path("attachments/nog-niet-er.pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, data().string() + "/attachments/nog-niet-er.pdf");

  // With a slash at the end of data_path the answer must stay the same, without a double slash in
  // the middle.
  write_config("{\"data_path\": \"" + data().string() + "/\"}");
  r = get_attachment_path("attachments/x.pdf");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, data().string() + "/attachments/x.pdf");
}

TEST_F(FileManagementTest, LogoAsDataAddress) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string address;
  };
  // The type follows from the extension alone and only in small letters, so HOOFD.PNG gets the
  // general type, as does .png, which is a name without extension. The contents cover each base64
  // ending: "abc" fills its four characters, "ab" needs one "=", "a" needs two. An empty file
  // gives an address with nothing after the comma.
  const std::vector<Case> cases = {
      {"logo.png", "\x89PNG\r\n", "data:image/png;base64,iVBORw0K"},
      {"leeg.png", "", "data:image/png;base64,"},
      {"foto.jpg", "ab", "data:image/jpeg;base64,YWI="},
      {"foto.jpeg", "abc", "data:image/jpeg;base64,YWJj"},
      {"teken.svg", "<svg/>", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"anim.gif", "a", "data:image/gif;base64,YQ=="},
      {"nieuw.webp", "abcd", "data:image/webp;base64,YWJjZA=="},
      {"HOOFD.PNG", "a", "data:application/octet-stream;base64,YQ=="},
      {"zonder", "a", "data:application/octet-stream;base64,YQ=="},
      {".png", "a", "data:application/octet-stream;base64,YQ=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(attachments() / c.name, c.bytes);
    auto r = get_logo_base64("attachments/" + c.name);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.address);
  }
}

TEST_F(FileManagementTest, LogoThatCannotBeReadSaysWhy) {
  fs::create_directories(attachments() / "map.png");
  // Sparse files: the size is what counts, not the bytes on disk.
  auto sized = [&](const std::string& name, std::uintmax_t size) {
    write_file(attachments() / name, "");
    fs::resize_file(attachments() / name, size);
  };
  // One byte over the cap and exactly at it, as with copying: reading a logo draws the line at the
  // same place.
  sized("groot.png", kMaxLogoBytes + 1);
  sized("precies.png", kMaxLogoBytes);
  struct Case {
    std::string path;
    std::string error;
  };
  // All four paths have the accepted form, so these errors come from the file itself and not from
  // the check on the path.
  const std::vector<Case> cases = {
      {"attachments/weg.png", "Failed to read file: No such file or directory"},
      {"attachments/map.png", "Failed to read file: Is a directory"},
      {"attachments/groot.png", "Het logo is groter dan 10 MB. Kies een kleiner bestand."},
      {"attachments/precies.png", "<ok>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(get_logo_base64(c.path)), c.error);
  }
}

// A second thread keeps exchanging attachments/ with a link to a folder
// outside the data folder while the commands run: whatever each command
// answers, it never reads, writes or removes anything out there.
TEST_F(FileManagementTest, AFolderSwappedForALinkNeverLeadsOutside) {
  const fs::path outside = root() / "buiten";
  fs::create_directories(outside);
  write_file(outside / "logo.png", "BUITEN");
  write_file(outside / "bon.pdf", "BUITEN");
  // The files inside and outside share their names but not their bytes, so a read that went the
  // wrong way can be told from its contents.
  write_file(attachments() / "logo.png", "BINNEN");
  const fs::path other = data() / "wissel";
  fs::create_directory_symlink(outside, other);
  // RENAME_EXCHANGE swaps the two names in one step, so attachments/ exists at every moment, as
  // the real folder or as the link. This first swap finds out whether the file system can do it;
  // the next one undoes it.
  if (::renameat2(AT_FDCWD, attachments().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "the file system cannot exchange names: " << std::strerror(errno);
  }
  ASSERT_EQ(::renameat2(AT_FDCWD, attachments().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
  // The real folder, wherever its name is at the moment: the test's own
  // files go in through this handle.
  const int real = ::open(attachments().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An open handle stays with the folder itself whatever its name becomes. It has to be opened
  // before the thread starts, while attachments/ is certain to be the real folder.
  ASSERT_GE(real, 0);
  const fs::path source = picked("nieuw.pdf", "nieuw");

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop.load()) {
      // Only swaps that succeeded are counted, because the count is used afterwards to tell which
      // of the two now bears the name attachments.
      if (::renameat2(AT_FDCWD, attachments().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  // Creates or empties the file, since the command before it may or may not have removed it. An
  // ASSERT in here leaves only this lambda, not the test.
  auto put_receipt = [&] {
    int fd = ::openat(real, "bon.pdf", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "BINNEN", 6), 6);
    ::close(fd);
  };
  int logos_read = 0;
  for (int round = 0; round < 300; ++round) {
    auto logo = get_logo_base64("attachments/logo.png");
    // A refusal is a good answer while the link is in place. If there is an answer, it must be the
    // base64 of BINNEN, never that of BUITEN.
    if (logo) {
      EXPECT_EQ(*logo, "data:image/png;base64,QklOTkVO");
      ++logos_read;
    }
    put_receipt();
    (void)delete_attachment("attachments/bon.pdf");
    // A copy that reports success must have landed in the real folder, whatever the names were
    // meanwhile: removing it through the handle proves that, and clears it for the next round. The
    // cut takes off the 12 characters of "attachments/".
    if (auto copied = copy_attachment(source.string())) {
      ASSERT_EQ(::unlinkat(real, copied->substr(std::string("attachments/").size()).c_str(), 0), 0) << *copied;
    }
    // The delete above may have taken the receipt away, so it is put back for the expense that is
    // about to refer to it.
    put_receipt();
    Expense e = new_expense();
    e.receipt_path = "attachments/bon.pdf";
    const std::string id = create(e);
    // Deleting the expense has to succeed in every round, also when the link stands in the way of
    // its receipt.
    EXPECT_EQ(error_of(delete_expense(state(), id)), "<ok>");
  }
  stop = true;
  // The thread must have ended before the count is read and the names are put right; a later swap
  // would undo both.
  swapper.join();
  // An even number of swaps leaves the names as they began. After, say, 7 the link is called
  // attachments, and one more swap brings the real folder back for the checks below.
  if (swaps.load() % 2 == 1) {
    ASSERT_EQ(::renameat2(AT_FDCWD, attachments().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
  }
  ::close(real);

  // Without at least one swap and one logo read, the loop would pass without having tested
  // anything.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(logos_read, 0);
  std::vector<std::string> out_there;
  for (const auto& f : fs::directory_iterator(outside)) out_there.push_back(f.path().filename().string());
  // A directory gives its entries in no fixed order, so they are sorted before the comparison.
  std::sort(out_there.begin(), out_there.end());
  EXPECT_EQ(out_there, (std::vector<std::string>{"bon.pdf", "logo.png"}));
  EXPECT_EQ(read_file(outside / "logo.png"), "BUITEN");
  EXPECT_EQ(read_file(outside / "bon.pdf"), "BUITEN");
  // Inside: the logo and at most the last receipt, no copy left half-way.
  for (const auto& f : fs::directory_iterator(attachments())) {
    const std::string name = f.path().filename().string();
    // The receipt may remain from a last round in which the link was in place when the expense was
    // deleted. Any other name would be a leftover of a copy.
    EXPECT_TRUE(name == "logo.png" || name == "bon.pdf") << name;
  }
}

TEST_F(FileManagementTest, DeleteRemovesOneFileAndToleratesAMissingOne) {
  write_file(attachments() / "bon.pdf", "%PDF");
  write_file(attachments() / "ander.pdf", "%PDF");
  ASSERT_TRUE(delete_attachment("attachments/bon.pdf").ok());
  EXPECT_FALSE(fs::exists(attachments() / "bon.pdf"));
  EXPECT_TRUE(fs::exists(attachments() / "ander.pdf"));
  // The same path a second time: a file that is already gone counts as deleted, so repeating the
  // command does no harm.
  EXPECT_TRUE(delete_attachment("attachments/bon.pdf").ok());

  fs::create_directories(attachments() / "map");
  auto folder = delete_attachment("attachments/map");
  ASSERT_FALSE(folder.ok());
  // The path has the accepted form, so it is the removal that refuses a folder, with the system's
  // reason.
  EXPECT_EQ(folder.error(), "Failed to delete file: Is a directory");
  EXPECT_TRUE(fs::is_directory(attachments() / "map"));
}

TEST_F(FileManagementTest, EveryCommandNeedsADataPathInConfig) {
  struct Case {
    std::string config;  // empty: no config.json at all
    std::string error;   // the start of the answer
  };
  // A value of the wrong type, null, an empty text and a list instead of an object all count as no
  // data_path at all. Only a missing file and unreadable JSON have answers of their own.
  const std::vector<Case> cases = {
      {"", "Failed to read config: No such file or directory"},
      {"{\"data_path\": ", "Failed to parse config: "},
      {"{}", "data_path not found in config"},
      {"{\"data_path\": 12}", "data_path not found in config"},
      {"{\"data_path\": null}", "data_path not found in config"},
      {"[\"/tmp\"]", "data_path not found in config"},
      {"{\"data_path\": \"\"}", "data_path not found in config"},
  };
  // The logo and the source both exist, so nothing but the config can be the cause of the errors.
  write_file(attachments() / "logo.png", "png");
  fs::path source = picked("bon.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    if (c.config.empty()) fs::remove(config_path());
    else write_config(c.config);
    const std::vector<std::string> answers = {
        error_of(copy_attachment(source.string())),
        error_of(delete_attachment("attachments/logo.png")),
        error_of(get_attachment_path("attachments/logo.png")),
        error_of(get_logo_base64("attachments/logo.png")),
    };
    // Only the beginning is compared, because the parser adds its own explanation after "Failed to
    // parse config: ".
    for (const std::string& a : answers) EXPECT_EQ(a.rfind(c.error, 0), 0u) << a;
  }
  EXPECT_TRUE(fs::exists(attachments() / "logo.png"));
}

// --------------------------------------------------- through the command table

using Answer = testing::CallAnswer;

// Runs the commands through the app's dispatcher with JSON going in and out, so the names of the
// arguments and the exact answers are tested too. It builds on the fixture above for the files and
// the database. A test calls manage_state() before its first command.
class FileCommandTableTest : public FileManagementTest {
 protected:
  void SetUp() override {
    FileManagementTest::SetUp();
    register_file_management_commands(table);
    register_expenses_commands(table);
    // The dispatcher keeps a pointer to this fixture and uses its table for each call, so both
    // have to outlive the app.
    app.set_dispatcher([this](shell::App& a, shell::Call& c) { return table.dispatch(a, c); });
  }

  void manage_state() {
    // The fixture's state lives as long as the test; the app only borrows it.
    app.states().manage(std::shared_ptr<DatabaseState>(&state(), [](DatabaseState*) {}));
  }

  Answer call(const std::string& command, const std::string& args_json) {
    return testing::send_call(app, testing::through_app, command, args_json, {}, std::chrono::seconds(10));
  }

  shell::ScriptedBackend backend;
  shell::CommandTable table;
  // Declared last, so it is destroyed first, while the backend it refers to and the table its
  // dispatcher uses still exist.
  shell::App app{backend, 2};
};

// Builds the whole answer as JSON text, with the outer quotes. Nothing is escaped here, so a
// reason may not contain quotes or backslashes.
std::string arg_error(const std::string& key, const std::string& command, const std::string& reason) {
  return "\"invalid args `" + key + "` for command `" + command + "`: " + reason + "\"";
}

TEST_F(FileCommandTableTest, AsyncFileCommandsTakeTheirKeysAndAnswerTheirTexts) {
  manage_state();
  fs::path source = picked("Bon.JPG", "jpeg");
  // One id is enough: of the two copy calls below, the second is refused on its argument and
  // stores nothing.
  clock::ScopedUuidSequence ids({kUuid});
  const std::string stored = std::string("attachments/") + kUuid + ".JPG";

  struct Case {
    std::string command;
    std::string args;
    bool ok;
    std::string answer;
  };
  // The order matters: the first row stores the file, the next ones use it and the delete takes it
  // away. The stored name keeps .JPG in capitals, so the logo is answered with the general type.
  const std::vector<Case> cases = {
      {"copy_attachment", "{\"sourcePath\": \"" + source.string() + "\"}", true, "\"" + stored + "\""},
      {"get_attachment_path", "{\"relativePath\": \"" + stored + "\"}", true,
       "\"" + (data() / stored).string() + "\""},
      {"get_logo_base64", "{\"relativePath\": \"" + stored + "\"}", true,
       "\"data:application/octet-stream;base64,anBlZw==\""},
      {"get_logo_base64", "{\"relativePath\": \"attachments/../brevaan.db\"}", false, "\"Invalid path\""},
      {"delete_attachment", "{\"relativePath\": \"" + stored + "\"}", true, "null"},
      {"copy_attachment", "{\"source_path\": \"/x\"}", false,
       arg_error("source_path", "copy_attachment", "the command takes no argument of that name")},
      {"get_logo_base64", "{\"relativePath\": 5}", false,
       arg_error("relativePath", "get_logo_base64", "invalid type: integer `5`, expected a string")},
      {"delete_attachment", "{}", false,
       arg_error("relativePath", "delete_attachment",
                 "command delete_attachment missing required key relativePath")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    Answer a = call(c.command, c.args);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.json, c.answer);
  }
  EXPECT_FALSE(fs::exists(data() / stored));
}

TEST_F(FileCommandTableTest, ExpenseFromTheEditorThroughTheTable) {
  manage_state();
  write_file(attachments() / "bon.pdf", "%PDF");
  // The line is an array, so its values are known by their position and cannot be reordered. The
  // id is sent empty, and the answer has to bring a new one.
  const std::string request =
      R"({"request": {"expense": {"id": "", "company_id": "00000000-0000-0000-0000-000000000001",)"
      R"( "business_id": null, "date": "2025-05-01", "description": "Treinkaartje", "amount": 1500,)"
      R"( "vat_amount": 135, "category": "Reiskosten", "payment_method": "cash",)"
      R"( "receipt_path": "attachments/bon.pdf", "notes": null, "paid_at": null, "created_at": ""},)"
      R"( "lines": [["", null, "Enkele reis", 1, 1500, 9, 1500, null]]}})";
  Answer made = call("create_expense_with_lines", request);
  ASSERT_TRUE(made.ok) << made.json;
  auto value = json::parse(made.json);
  ASSERT_TRUE(value.ok());
  const json::Value* id = value->find("id");
  ASSERT_NE(id, nullptr);
  ASSERT_TRUE(id->is_string());
  // An id in text form has 32 hexadecimal digits and 4 hyphens, 36 characters together.
  EXPECT_EQ(id->as_string().size(), 36u);

  Answer lines = call("get_expense_lines", "{\"expenseId\": \"" + id->as_string() + "\"}");
  ASSERT_TRUE(lines.ok) << lines.json;
  EXPECT_NE(lines.json.find("\"description\":\"Enkele reis\""), std::string::npos) << lines.json;

  // The lines are asked for with expenseId, but the delete takes id. The wrong key is refused
  // before anything is removed, so the proper call after it still finds the expense.
  Answer missing = call("delete_expense", "{\"expenseId\": \"" + id->as_string() + "\"}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, arg_error("expenseId", "delete_expense", "the command takes no argument of that name"));

  Answer deleted = call("delete_expense", "{\"id\": \"" + id->as_string() + "\"}");
  EXPECT_TRUE(deleted.ok) << deleted.json;
  EXPECT_EQ(deleted.json, "null");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM expenses"), "0");
  // Deleting the expense takes its receipt along: the file goes as well as the row.
  EXPECT_FALSE(fs::exists(attachments() / "bon.pdf"));
}

}  // namespace
}  // namespace brevaan::expense_tests
