/*
 * Finds out what stands at the recorded data folder without making the caller wait past a bound.
 * The config read and the looks at the disk run as one job on the file-system thread, which leaves
 * its findings in a shared record. That record is read only when the job finished in time;
 * otherwise the answer rests on the folder name the wait hands back. The kind found then becomes a
 * name in the page's JSON.
 */
#include "database/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "base/time_bound.h"
#include "database/config.h"
#include "records/json.h"

namespace brevaan::db {

namespace fs = std::filesystem;

namespace {

// The refusal is built from these two pieces and recognised by them, so both sides change
// together.
constexpr std::string_view kNotAnsweringHead = "De map ";
constexpr std::string_view kNotAnsweringMark = " reageert niet.";

FolderKind kind_of_error(int e) {
  if (e == ENOENT || e == ENOTDIR) return FolderKind::Gone;
  if (e == EACCES || e == EPERM) return FolderKind::NoAccess;
  return FolderKind::Unreachable;
}

// On the file-system thread.
FolderKind look_at(const std::string& data_path) {
  // Replaces the roaming folder named during the config read: from here on it is the data folder
  // that may hang.
  base::reading_in(data_path);
  struct stat st {};
  // stat follows links, so a link to a folder counts as that folder.
  if (::stat(data_path.c_str(), &st) != 0) return kind_of_error(errno);
  if (S_ISREG(st.st_mode)) return FolderKind::File;
  if (!S_ISDIR(st.st_mode)) return FolderKind::Special;
  const std::string db_file = (fs::path(data_path) / config::kDatabaseFileName).string();
  if (::stat(db_file.c_str(), &st) != 0) {
    const FolderKind kind = kind_of_error(errno);
    // The folder itself was just found, so Gone here can only concern brevaan.db. Other kinds
    // stay: a folder that may not be searched gives NoAccess.
    return kind == FolderKind::Gone ? FolderKind::NoDatabase : kind;
  }
  return FolderKind::Present;
}

}  // namespace

std::string folder_not_answering_text(const std::string& folder) {
  return std::string(kNotAnsweringHead) + folder + std::string(kNotAnsweringMark) +
         " Staat de map op een netwerkschijf of een externe schijf, controleer dan of die bereikbaar is en "
         "probeer het opnieuw, of kies een andere map.";
}

bool is_folder_not_answering_text(std::string_view text) {
  return text.starts_with(kNotAnsweringHead) && text.find(kNotAnsweringMark) != std::string_view::npos;
}

std::string_view folder_kind_name(FolderKind kind) {
  switch (kind) {
    case FolderKind::Present:
      return "present";
    case FolderKind::NoDatabase:
      return "no_database";
    case FolderKind::Gone:
      return "gone";
    case FolderKind::File:
      return "file";
    case FolderKind::Special:
      return "special";
    case FolderKind::NoAccess:
      return "no_access";
    case FolderKind::Unreachable:
      return "unreachable";
    case FolderKind::NotAnswering:
      return "not_answering";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about a kind left out.
  return "unreachable";
}

std::optional<DataFolder> find_data_folder() {
  struct Look {
    std::string folder;
    bool recorded = false;
    FolderKind kind = FolderKind::NotAnswering;
  };
  // Shared ownership, and captured by value below: a job that hangs can outlive this call and
  // still write to the record.
  auto look = std::make_shared<Look>();
  const auto held = base::run_within(kFolderAnswerBound, [look] {
    config::DataPathRead cfg = config::read_data_folder();
    // Leaves `recorded` false, which becomes the empty answer after the wait.
    if (cfg.fault != config::ConfigFault::None) return;
    look->folder = cfg.data_path;
    look->recorded = true;
    look->kind = look_at(cfg.data_path);
  });
  if (held) {
    // Only what the thread said is read here: it may still write to `look`.
    if (held->empty()) return std::nullopt;
    // Past the bound `held` carries the folder's name, which may be the roaming folder when
    // config.json itself did not answer.
    return DataFolder{*held, FolderKind::NotAnswering};
  }
  if (!look->recorded) return std::nullopt;
  return DataFolder{look->folder, look->kind};
}

std::string data_folder_json(const std::optional<DataFolder>& folder) {
  if (!folder) return "null";
  json::Value v = json::Value::object({});
  v.set("folder", json::Value(folder->folder));
  v.set("kind", json::Value(std::string(folder_kind_name(folder->kind))));
  return json::to_string(v);
}

}  // namespace brevaan::db
