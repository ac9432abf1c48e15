#include "localmodel/hierarchy/ListedFolders.h"

#include <sys/stat.h>

#include "foundation/TextUtils.h"
#include "localdb/FolderChangeJournal.h"

namespace ZEV {

bool ListedFolders::ReadStamp(const std::wstring& path, Stamp& stamp) {
  struct stat info;
  if (::lstat(WideToUTF8(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}

bool ListedFolders::BeginReconciliation(WatchedChanges::Snapshot changes, bool full,
                                        Clock::time_point now) {
  // Every change since the last reconciliation's snapshot is in this one only
  // when the watch ran through without a gap or a loss.
  const bool watchedThrough = mValid && !mPassOpen && mWatching && changes.watching &&
                              mEpoch == changes.epoch;
  const bool due = !mEverFull || now - mLastFull >= kFullInterval;
  mKeeping = watchedThrough && !full && !due;
  if (!mKeeping) {
    Forget();
    mEverFull = true;
    mLastFull = now;
  }
  mValid = false;
  mPendingEpoch = changes.epoch;
  mPendingWatching = changes.watching;
  mChanged = std::move(changes.folders);
  mListedThisPass.clear();
  return !mKeeping;
}

bool ListedFolders::Keeps(const std::wstring& folderID, const std::wstring& path,
                          const Stamp& stamp, std::vector<Subfolder>& subfolders) {
  if (!mKeeping || mChanged.count(WatchedChanges::Normalized(path)) != 0) {
    return false;
  }
  auto found = mListed.find(folderID);
  if (found == mListed.end()) {
    return false;
  }
  const Entry& entry = found->second;
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  if (entry.path != path || !(entry.stamp == stamp) ||
      journal.LastContentChange(folderID) > entry.readAt ||
      journal.LastRowChange(folderID) > entry.readAt) {
    return false;
  }
  subfolders = entry.subfolders;
  mListedThisPass[folderID] = std::move(found->second);
  mListed.erase(found);
  return true;
}

void ListedFolders::Listed(const std::wstring& folderID, const std::wstring& path,
                           std::uint64_t readAt, const Stamp& stamp,
                           std::vector<Subfolder> subfolders) {
  Entry& entry = mListedThisPass[folderID];
  entry.path = path;
  entry.readAt = readAt;
  entry.stamp = stamp;
  entry.subfolders = std::move(subfolders);
}

void ListedFolders::EndReconciliation(bool committed) {
  mChanged.clear();
  if (!committed) {
    Forget();
    mListedThisPass.clear();
    return;
  }
  mListed.swap(mListedThisPass);
  mListedThisPass.clear();
  mValid = true;
  mPassOpen = true;
  mEpoch = mPendingEpoch;
  mWatching = mPendingWatching;
}

void ListedFolders::EndPass(bool succeeded) {
  mPassOpen = false;
  if (!succeeded) {
    Forget();
  }
}

void ListedFolders::Forget() {
  mValid = false;
  mListed.clear();
}

}  // namespace ZEV
