// Replacing a file through a temporary one: the final name holds the old
// file or the whole new one, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"

namespace brevaan::base {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brevaan-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    folder = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
  }
  void TearDown() override { fs::remove_all(root); }

  void put(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
  std::string content(const std::string& name) {
    std::ifstream in(root / name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root;
  Fd folder;
};

TEST_F(FilesTest, WriteThroughTempReplacesWholeOrLeavesTheOldFile) {
  struct Case {
    const char* what;
    bool old_file;
    bool keep_existing;
    int fill_error;  // 0: the fill succeeds
    std::optional<TempFileFault::Step> step;
    int error;
    const char* final_content;
    bool sync_file = true;
  };
  const Case cases[] = {
      {"new file", false, false, 0, std::nullopt, 0, "nieuw"},
      {"over the old file", true, false, 0, std::nullopt, 0, "nieuw"},
      {"keep_existing refuses the old file", true, true, 0, TempFileFault::Rename, EEXIST, "oud"},
      {"keep_existing on a free name", false, true, 0, std::nullopt, 0, "nieuw"},
      {"failing fill", true, false, ENOSPC, TempFileFault::Write, ENOSPC, "oud"},
      {"new file, unflushed", false, false, 0, std::nullopt, 0, "nieuw", false},
      {"over the old file, unflushed", true, false, 0, std::nullopt, 0, "nieuw", false},
      {"keep_existing refuses the old file, unflushed", true, true, 0, TempFileFault::Rename, EEXIST, "oud", false},
      {"failing fill, unflushed", true, false, ENOSPC, TempFileFault::Write, ENOSPC, "oud", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "doc.pdf");
    if (c.old_file) put("doc.pdf", "oud");
    TempFileWrite w{folder.get(), ".doc.pdf.tmp", "doc.pdf", c.keep_existing, true, c.sync_file};
    auto fault = write_through_temp(w, [&](int fd) {
      if (!write_all(fd, "nieuw")) return false;
      if (c.fill_error == 0) return true;
      errno = c.fill_error;
      return false;
    });
    ASSERT_EQ(fault.has_value(), c.step.has_value());
    if (fault) {
      EXPECT_EQ(fault->step, *c.step);
      EXPECT_EQ(fault->error, c.error);
    }
    EXPECT_EQ(content("doc.pdf"), c.final_content);
    EXPECT_EQ(names(), std::vector<std::string>{"doc.pdf"}) << "no temporary file stays";
  }
}

TEST_F(FilesTest, UnflushedWriteReplacesOnlyTheNameItself) {
  // What stands at the name is replaced as a rename replaces it: another link
  // to the old file keeps the old bytes, a symbolic link is replaced and not
  // followed, and a folder stays where it is and fails the write.
  struct Case {
    const char* what;
    std::function<void()> make;
    std::optional<TempFileFault::Step> step;
    int error;
  };
  const Case cases[] = {
      {"a second link to the old file",
       [&] {
         put("doc.pdf", "oud");
         fs::create_hard_link(root / "doc.pdf", root / "kopie.pdf");
       },
       std::nullopt, 0},
      {"a symbolic link",
       [&] {
         put("kopie.pdf", "oud");
         fs::create_symlink(root / "kopie.pdf", root / "doc.pdf");
       },
       std::nullopt, 0},
      {"a folder",
       [&] {
         fs::create_directory(root / "doc.pdf");
         put("doc.pdf/binnen", "oud");
       },
       TempFileFault::Rename, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"doc.pdf", "kopie.pdf"}) fs::remove_all(root / n);
    c.make();
    auto fault = write_through_temp(TempFileWrite{folder.get(), ".doc.pdf.tmp", "doc.pdf", false, false, false},
                                    std::string_view("nieuw"));
    ASSERT_EQ(fault.has_value(), c.step.has_value());
    if (fault) {
      EXPECT_EQ(fault->step, *c.step);
      EXPECT_EQ(fault->error, c.error);
      EXPECT_EQ(content("doc.pdf/binnen"), "oud");
    } else {
      EXPECT_FALSE(fs::is_symlink(root / "doc.pdf"));
      EXPECT_EQ(content("doc.pdf"), "nieuw");
      EXPECT_EQ(content("kopie.pdf"), "oud");
    }
    EXPECT_FALSE(fs::exists(root / ".doc.pdf.tmp")) << "no temporary file stays";
  }
}

TEST_F(FilesTest, TempNameTakenIsNeverWrittenThrough) {
  // Whatever stands at the temporary name (here a link to another file) is
  // neither followed nor removed: the write fails at the create.
  put("elders", "onaangeroerd");
  fs::create_symlink(root / "elders", root / ".doc.tmp");
  auto fault = write_through_temp(TempFileWrite{AT_FDCWD, (root / ".doc.tmp").string(), (root / "doc").string()},
                                  std::string_view("nieuw"));
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->step, TempFileFault::Create);
  EXPECT_EQ(fault->error, EEXIST);
  EXPECT_EQ(content("elders"), "onaangeroerd");
  EXPECT_TRUE(fs::is_symlink(root / ".doc.tmp"));
  EXPECT_FALSE(fs::exists(root / "doc"));
}

// A folder is not listed again while it is as this process's last write left
// it; every change of its names, and a temporary file left because it was
// still fresh, make the next write tidy it again.
TEST_F(FilesTest, EveryWriteAfterAnAbandonedFileCameOrAgedRemovesIt) {
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string abandoned = ".oud.pdf.tmp-0a1b2c3d-0000-4000-8000-00000000abcd";
  const std::string fresh = ".ander.pdf.tmp-0a1b2c3d-0000-4000-8000-000000000001";
  ASSERT_TRUE(write_file_atomically(root / "doc.pdf", "een", Durability::Unsynced).ok());
  ASSERT_TRUE(write_file_atomically(root / "doc.pdf", "twee", Durability::Unsynced).ok());

  put(abandoned, "half");
  fs::last_write_time(root / abandoned, hour_ago);
  ASSERT_TRUE(write_file_atomically(root / "doc.pdf", "drie", Durability::Unsynced).ok());
  EXPECT_FALSE(fs::exists(root / abandoned)) << "a file added since the last write";

  put(fresh, "half");
  ASSERT_TRUE(write_file_atomically(root / "doc.pdf", "vier", Durability::Unsynced).ok());
  EXPECT_TRUE(fs::exists(root / fresh)) << "too fresh to be abandoned";
  fs::last_write_time(root / fresh, hour_ago);  // the folder itself does not change
  ASSERT_TRUE(write_file_atomically(root / "doc.pdf", "vijf", Durability::Unsynced).ok());
  EXPECT_FALSE(fs::exists(root / fresh)) << "left young, removed once it aged";
  EXPECT_EQ(content("doc.pdf"), "vijf");
  EXPECT_EQ(names(), std::vector<std::string>{"doc.pdf"});
}

TEST_F(FilesTest, ReadToEndStopsPastTheCap) {
  put("f", std::string(70000, 'x'));  // more than one read's buffer
  for (auto [cap, expected] : {std::pair<size_t, int>{70000, 0}, {69999, EFBIG}, {SIZE_MAX, 0}}) {
    SCOPED_TRACE(cap);
    Fd fd(::open((root / "f").c_str(), O_RDONLY | O_CLOEXEC));
    std::string out;
    EXPECT_EQ(read_to_end(fd.get(), out, cap), expected);
    if (expected == 0) {
      EXPECT_EQ(out.size(), 70000u);
    }
    EXPECT_LE(out.size(), cap);
  }
}

// A copy holds its bound for the bytes it copies, not for the size the file
// had when it was looked at: a file that grew since (one still being
// written) ends the copy as too large, whichever way the bytes go (the
// kernel's copy between files, or reads and writes from a pipe's end).
TEST_F(FilesTest, ACopyStopsAtItsBoundHoweverLargeTheFileSaidItWas) {
  constexpr std::uint64_t kBound = 200000;  // more than one read's buffer
  struct Case {
    const char* what;
    std::uint64_t size_seen, size_copied;
    bool to_pipe;
    CopyEnd end;
  } cases[] = {
      {"up to the bound", kBound, kBound, false, CopyEnd::Done},
      {"grown past the bound after its size was seen", 1000, kBound + 1, false, CopyEnd::TooLarge},
      {"grown far past it", 1000, 3 * kBound, false, CopyEnd::TooLarge},
      {"grown past it, copied by reads", 1000, kBound + 1, true, CopyEnd::TooLarge},
      {"small", 10, 10, true, CopyEnd::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("bon", std::string(c.size_seen, 'b'));
    Fd in(::open((root / "bon").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(in.valid());
    struct stat st {};
    ASSERT_EQ(::fstat(in.get(), &st), 0);
    ASSERT_EQ(static_cast<std::uint64_t>(st.st_size), c.size_seen);
    // The writer goes on after the size was seen.
    std::ofstream(root / "bon", std::ios::app) << std::string(c.size_copied - c.size_seen, 'g');

    CopyEnd end{};
    std::uint64_t arrived = 0;
    if (c.to_pipe) {
      // A pipe's end: no kernel copy between files, the reads carry it.
      int p[2];
      ASSERT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
      ASSERT_GE(::fcntl(p[0], F_SETPIPE_SZ, 1 << 20), static_cast<int>(kBound + 1));
      end = copy_to_end(in.get(), p[1], kBound);
      ::close(p[1]);
      char buf[65536];
      for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) arrived += static_cast<std::uint64_t>(n);
      ::close(p[0]);
    } else {
      Fd out(::open((root / "kopie").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      end = copy_to_end(in.get(), out.get(), kBound);
      arrived = fs::file_size(root / "kopie");
    }
    EXPECT_EQ(end, c.end);
    if (c.end == CopyEnd::Done) {
      EXPECT_EQ(arrived, c.size_copied);
    } else {
      EXPECT_LE(arrived, kBound + 1) << "the copy went on past its bound";
    }
  }
}

}  // namespace
}  // namespace brevaan::base
