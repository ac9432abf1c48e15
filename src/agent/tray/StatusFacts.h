#pragma once

#include <cstdint>

namespace ZEV {

// What the status item's state and tooltip are made of, read in one go from the UI
// controller, the synchronisation controller and the server's options.
struct StatusFacts {
  bool loggedIn = false;
  bool paused = false;
  bool synchronizing = false;
  bool storageExceeded = false;
  bool networkAvailable = true;
  bool canConnect = true;
  bool fileSizeExceeded = false;
  bool folderFolderLimit = false;
  bool folderFileLimit = false;
  bool downloadAccessDenied = false;
  bool synchronized = true;
  // The server's files-per-folder and folders-within-a-folder limits.
  std::int64_t filesPerFolderLimit = 1000;
  std::int64_t foldersPerFolderLimit = 1000;
};

}  // namespace ZEV
