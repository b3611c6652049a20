// What stands at the data folder config.json records, looked at on real
// files and folders: the start screen says from it what is wrong and names
// the folder, where the open only says there is no brevaan.db.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "database/data_folder.h"
#include "fixture.h"
#include "records/json.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;
using db::FolderKind;

class DataFolderTest : public TempEnvTest {};

// All cases share one root(), so a name that one case builds must not be used by another. Kinds
// are compared by their names from folder_kind_name, which makes a failed check print words.
TEST_F(DataFolderTest, EachKindOfThingInTheFoldersPlaceIsToldApart) {
  struct Case {
    const char* name;
    // Makes what stands at the recorded path; answers that path.
    std::function<fs::path(const fs::path& root)> make;
    FolderKind kind;
  };
  const Case cases[] = {
      {"a folder that is gone", [](const fs::path& r) { return r / "weg"; }, FolderKind::Gone},
      {"a folder in a folder that is gone", [](const fs::path& r) { return r / "weg" / "administratie"; },
       FolderKind::Gone},
      {"a path through a plain file",
       [](const fs::path& r) {
         // The parent exists but is a plain file, so the lookup fails on the way down (ENOTDIR)
         // and not for a missing name (ENOENT); both must come out as Gone.
         write_file(r / "tekst", "x");
         return r / "tekst" / "administratie";
       },
       FolderKind::Gone},
      {"a plain file",
       [](const fs::path& r) {
         write_file(r / "bestand", "geen map");
         return r / "bestand";
       },
       FolderKind::File},
      {"a named pipe",
       [](const fs::path& r) {
         ::mkfifo((r / "pijp").c_str(), 0600);
         // Nobody writes to this pipe, so code that opened it for a blocking read would hang here
         // instead of answering Special.
         return r / "pijp";
       },
       FolderKind::Special},
      {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, FolderKind::Special},
      {"a socket",
       [](const fs::path& r) {
         const fs::path at = r / "sok";
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // Copying one byte less than the size of sun_path into the zeroed struct keeps the path
         // terminated. root() must be short enough that nothing is cut, or the socket would not
         // stand at `at`.
         std::strncpy(addr.sun_path, at.c_str(), sizeof addr.sun_path - 1);
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
         ::close(s);
         // bind made the socket's file and close does not remove it, so it still stands there when
         // the folder is looked at.
         return at;
       },
       FolderKind::Special},
      {"a link to a plain file",
       [](const fs::path& r) {
         write_file(r / "doel", "x");
         fs::create_symlink(r / "doel", r / "link");
         return r / "link";
       },
       FolderKind::File},
      {"an empty folder",
       [](const fs::path& r) {
         fs::create_directories(r / "leeg");
         return r / "leeg";
       },
       FolderKind::NoDatabase},
      {"a folder whose brevaan.db is a link to nothing",
       [](const fs::path& r) {
         fs::create_directories(r / "los");
         // nergens is not made, so brevaan.db is there as a name while following it finds no file.
         fs::create_symlink(r / "nergens", r / "los" / "brevaan.db");
         return r / "los";
       },
       FolderKind::NoDatabase},
      {"a folder with brevaan.db",
       [](const fs::path& r) {
         fs::create_directories(r / "admin");
         // An empty file is enough for Present: the kind does not depend on the content being a
         // database.
         write_file(r / "admin" / "brevaan.db", "");
         return r / "admin";
       },
       FolderKind::Present},
      {"a link to a folder with brevaan.db",
       [](const fs::path& r) {
         fs::create_directories(r / "echt");
         write_file(r / "echt" / "brevaan.db", "");
         // The answer must keep the recorded path, root()/via, and not resolve it to root()/echt;
         // the folder check in the loop demands that.
         fs::create_symlink(r / "echt", r / "via");
         return r / "via";
       },
       FolderKind::Present},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = c.make(root());
    point_config_at(at);
    auto found = db::find_data_folder();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->folder, at.string());
    EXPECT_EQ(db::folder_kind_name(found->kind), db::folder_kind_name(c.kind));
  }
}

TEST_F(DataFolderTest, NoFolderIsToldWhereConfigJsonRecordsNone) {
  EXPECT_FALSE(db::find_data_folder().has_value()) << "no config.json";
  // An object without data_path, text that is no JSON, and an empty data_path, which counts as
  // none even beside initialized true.
  for (const char* text : {"{}", "geen json", "{\"data_path\": \"\", \"initialized\": true}"}) {
    SCOPED_TRACE(text);
    write_config(text);
    EXPECT_FALSE(db::find_data_folder().has_value());
  }
}

TEST_F(DataFolderTest, TheAnswerNamesTheFolderAndItsKind) {
  // The folder is not made, hence "gone" below. The quotes in its name must be escaped in the
  // answer, which parsing it back shows.
  const fs::path at = root() / "Mijn \"Administratie\"";
  point_config_at(at);
  const auto answer = json::parse(db::data_folder_json(db::find_data_folder()));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->find("folder")->as_string(), at.string());
  EXPECT_EQ(answer->find("kind")->as_string(), "gone");
  EXPECT_EQ(db::data_folder_json(std::nullopt), "null");
}

}  // namespace
}  // namespace brevaan::testing
