#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ZEV {

// What the file watch saw since its reader last took it: the folders in
// which something changed, and whether the watch was in place all along.
//
// Every start, end or loss of the watch (events lost, a folder left
// unwatched) opens a new epoch. A reader that took two snapshots of one epoch,
// both while watching, knows that every change made between them to a folder
// not named in the second lies in a later snapshot: no event was dropped on
// the way. Across epochs it knows nothing.
//
// Thread contract: every method may be called on any thread; mMutex guards
// all state. The watch's thread writes, the reconciling thread takes.
class WatchedChanges {
 public:
  struct Snapshot {
    std::uint64_t epoch = 0;
    bool watching = false;
    // Absolute paths without a trailing slash.
    std::unordered_set<std::wstring> folders;
  };

  void WatchStarted();
  void WatchEnded();
  // One report of the watch: the folders that changed, or a loss.
  void Changed(const std::vector<std::wstring>& folders, bool lost);
  // What was collected since the last call; the collection starts again.
  Snapshot Take();

  // A path as the snapshots hold it: no trailing slash, "/" staying "/".
  static std::wstring Normalized(std::wstring path);

 private:
  void NewEpochLocked(bool watching);

  std::mutex mMutex;
  std::uint64_t mEpoch = 0;
  bool mWatching = false;
  std::unordered_set<std::wstring> mFolders;
};

}  // namespace ZEV
