// The folders the start reads from, and what stands where config.json says
// the data folder is.
//
// The start reads config.json in the roaming folder and the head of the data
// folder's brevaan.db. On a file system that stopped answering (a network
// share gone away, a hanging FUSE server) such a read waits in the kernel for
// good, so the start does these reads on the file-system thread
// (base/time_bound.h) and waits for them at most kFolderAnswerBound: past
// that it says in Dutch which folder does not answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brevaan::db {

// How long the start waits for a folder to answer: a local disk, and a
// network share that works, answer these few reads in milliseconds.
inline constexpr std::chrono::milliseconds kFolderAnswerBound{3000};
// The setup step's own open waits less: the window is not drawn while it
// runs, and the page's start opens the administration again
// (reinitialize_database, with the whole bound), so a share that is only
// slow costs nothing there.
inline constexpr std::chrono::milliseconds kSetupFolderAnswerBound{1000};

// The refusal when `folder` did not answer within that bound.
std::string folder_not_answering_text(const std::string& folder);
// Whether a refusal is that one (for any folder).
bool is_folder_not_answering_text(std::string_view text);

// What stands at the recorded data folder.
enum class FolderKind {
  Present,       // a folder with brevaan.db in it (the open says what that file holds)
  NoDatabase,    // a folder without brevaan.db
  Gone,          // nothing there, or a part of the path is missing or no folder
  File,          // a plain file in its place
  Special,       // a pipe, a device or a socket in its place
  NoAccess,      // the program may not look in it
  Unreachable,   // the file system refused for another reason (an input/output error)
  NotAnswering,  // no answer within kFolderAnswerBound
};
std::string_view folder_kind_name(FolderKind kind);

struct DataFolder {
  // The recorded data folder; with NotAnswering the folder that did not
  // answer (the data folder, or the roaming folder with config.json).
  std::string folder;
  FolderKind kind;
};

// config.json's data folder and what stands there now. Nothing when no data
// folder is recorded: no config.json, or one that cannot be read or names
// none (check_onboarding and the open say what is wrong with it). The looks
// run within kFolderAnswerBound.
std::optional<DataFolder> find_data_folder();

// check_data_folder's answer: null, or {"folder": "…", "kind": "…"} with the
// kind's name (folder_kind_name()).
std::string data_folder_json(const std::optional<DataFolder>& folder);

}  // namespace brevaan::db
