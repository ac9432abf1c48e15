#pragma once

#include <cstdint>

namespace ZEVRef {

// Limits of every workspace, as the settings call reports them and the server enforces them.
struct ServerLimits {
  std::uint64_t storageQuota = 10ULL << 30;  // bytes per workspace; over it: 507 at the slot
  std::uint64_t maxFileSize = 2ULL << 30;    // bytes; over it: 403 at the slot
  std::uint64_t maxFileNameLength = 255;     // characters
  std::uint64_t maxFolderNameLength = 255;
  std::uint64_t maxNumOfItemsInFolder = 100000;
  std::uint64_t maxNumOfFilesInFolder = 50000;  // full: 500 with error code 16151
  std::uint64_t maxNumOfFoldersInFolder = 50000;
  std::uint64_t syncIntervalSeconds = 120;
  std::uint64_t uploadLifetimeSeconds = 86400;  // an idle upload batch is dead after this
  std::uint64_t keptDeletions = 100000;         // tombstones kept for change lists
};

}  // namespace ZEVRef
