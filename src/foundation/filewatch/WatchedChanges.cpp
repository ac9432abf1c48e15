/*
 * Collects changed folders under one mutex until Take moves them out, and counts epochs so that a
 * reader can tell when events may be missing.
 */
#include "foundation/filewatch/WatchedChanges.h"

namespace ZEV {

// The caller holds mMutex. Folders of the old epoch are dropped.
void WatchedChanges::NewEpochLocked(bool watching) {
  ++mEpoch;
  mWatching = watching;
  mFolders.clear();
}

void WatchedChanges::WatchStarted() {
  std::lock_guard<std::mutex> lock(mMutex);
  NewEpochLocked(true);
}

void WatchedChanges::WatchEnded() {
  std::lock_guard<std::mutex> lock(mMutex);
  NewEpochLocked(false);
}

void WatchedChanges::Changed(const std::vector<std::wstring>& folders, bool lost) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (lost) {
    // A loss leaves the watch state as it was; only the epoch moves on.
    NewEpochLocked(mWatching);
    return;
  }
  for (const std::wstring& folder : folders) {
    mFolders.insert(Normalized(folder));
  }
}

WatchedChanges::Snapshot WatchedChanges::Take() {
  std::lock_guard<std::mutex> lock(mMutex);
  Snapshot snapshot;
  snapshot.epoch = mEpoch;
  snapshot.watching = mWatching;
  snapshot.folders.swap(mFolders);
  return snapshot;
}

// Example: "/a/b//" becomes "/a/b".
std::wstring WatchedChanges::Normalized(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') {
    path.pop_back();
  }
  return path;
}

}  // namespace ZEV
