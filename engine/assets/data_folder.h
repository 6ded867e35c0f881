#pragma once
// When a folder came to be, and where the program itself lies: the install time is taken from
// the program's own folders.

#include <cstdint>
#include <string>

namespace wm {

/// When the folder at `path` was created, in microseconds since 1970-01-01 00:00:00 UTC: its birth
/// time where the file system records one, else the earliest of its modification, status-change
/// and access times (a folder is not older than any of them). 0 when `path` is not a folder or
/// its times cannot be read.
int64_t FolderCreationTime(const std::string& path);

/// `FolderCreationTime` of the player's data folder, `Application::persistentDataPath` (0 when the
/// program has none).
int64_t DataFolderCreationTime();

/// The folder that holds the running program's executable; empty when the platform cannot say.
std::string ProgramFolder();

/// Where a damaged `file` is kept for whoever wants to look at it: `file` + ".damaged-" + the UTC
/// time, with a count when that name is taken, so that no later save touches it.
std::string DamagedCopyPath(const std::string& file);

/// Called once a save in the data folder is complete. Where the folder lives in memory (a browser
/// page), its files are copied to lasting storage from here; elsewhere the save is on disk already.
void DataFolderSaved();

}  // namespace wm
