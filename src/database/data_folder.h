// The folders the start reads from.
//
// The start reads config.json in the roaming folder and the head of the data
// folder's brevaan.db. On a file system that stopped answering (a network
// share gone away, a hanging FUSE server) such a read waits in the kernel for
// good, so the start does these reads on the file-system thread
// (base/time_bound.h) and waits for them at most kFolderAnswerBound: past
// that it says in Dutch which folder does not answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace brevaan::db {

// How long the start waits for a folder to answer: a local disk, and a
// network share that works, answer these few reads in milliseconds.
inline constexpr std::chrono::milliseconds kFolderAnswerBound{3000};

// The refusal when `folder` did not answer within that bound.
std::string folder_not_answering_text(const std::string& folder);
// Whether a refusal is that one (for any folder).
bool is_folder_not_answering_text(std::string_view text);

}  // namespace brevaan::db
