/*
 * Decides during a reconciliation which folders need listing or reading again, by matching each
 * against the entry kept from the last one. BeginReconciliation fixes what may be kept; for each
 * folder Keeps, KeepsListing or Listed then puts an entry into mListedThisPass; EndReconciliation
 * makes that map the new mListed, so folders not met drop out. EndPass must follow before anything
 * can be kept again. Save and Adopt carry the kept entries between processes as a flat sequence of
 * numbers and texts.
 */
#include "localmodel/hierarchy/ListedFolders.h"

#include <sys/stat.h>

#include "foundation/TextUtils.h"
#include "localdb/FolderChangeJournal.h"
#include "localdb/PassMemoryFile.h"

namespace ZEV {

bool ListedFolders::ReadStamp(const std::wstring& path, Stamp& stamp) {
  struct stat info;
  // A link to a directory fails the S_ISDIR test, as lstat looks at the link itself.
  if (::lstat(WideToUTF8(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  // Widening before the multiplication keeps it in 64 bits: 3 seconds and 7 nanoseconds give
  // 3000000007.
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
  // With the last full walk at 10:00:00, a reconciliation that begins at 10:05:00 is already due.
  const bool due = !mEverFull || now - mLastFull >= kFullInterval;
  mKeeping = watchedThrough && !full && !due;
  // A listing compares with the last one whatever the watch did, as long as
  // the last reconciliation committed and its pass ended well.
  mKeepingListings = mValid && !mPassOpen && !full && !due;
  // Starting with nothing kept makes this a full walk, whatever the reason, so the interval counts
  // from here.
  if (!mKeeping && !mKeepingListings) {
    Forget();
    mEverFull = true;
    mLastFull = now;
  }
  // Stays false until a commit, so a reconciliation that never reaches EndReconciliation leaves
  // nothing the next one would keep.
  mValid = false;
  mPendingEpoch = changes.epoch;
  mPendingWatching = changes.watching;
  mChanged = std::move(changes.folders);
  mListedThisPass.clear();
  // True also when mKeepingListings is set: a folder must be listed before its digest can be
  // compared, and only the reading of its rows is saved.
  return !mKeeping;
}

bool ListedFolders::Keeps(const std::wstring& folderID, const std::wstring& path,
                          const Stamp& stamp, std::vector<Subfolder>& subfolders) {
  if (!mKeeping || mChanged.count(WatchedChanges::Normalized(path)) != 0) {
    return false;
  }
  auto found = mListed.find(folderID);
  if (found == mListed.end() || found->second.path != path || !(found->second.stamp == stamp)) {
    return false;
  }
  return Keep(found, subfolders);
}

bool ListedFolders::KeepsListing(const std::wstring& folderID, const std::wstring& path,
                                 const Stamp& stamp, const LocalFolderListing::Digest& digest,
                                 std::vector<Subfolder>& subfolders) {
  if (!mKeepingListings) {
    return false;
  }
  auto found = mListed.find(folderID);
  if (found == mListed.end() || found->second.path != path || !(found->second.stamp == stamp) ||
      !(found->second.digest == digest)) {
    return false;
  }
  return Keep(found, subfolders);
}

bool ListedFolders::RowsUnchanged(const std::wstring& folderID, const Entry& entry) {
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  // readAt is a journal count: with 7, a change numbered 7 was there before the rows were read,
  // and one numbered 8 makes the entry stale.
  return journal.LastContentChange(folderID) <= entry.readAt &&
         journal.LastRowChange(folderID) <= entry.readAt;
}

bool ListedFolders::Keep(std::unordered_map<std::wstring, Entry>::iterator found,
                         std::vector<Subfolder>& subfolders) {
  if (!RowsUnchanged(found->first, found->second)) {
    return false;
  }
  subfolders = found->second.subfolders;
  // The subfolders are copied first, since this move empties the entry, and the erase comes last
  // because it invalidates found.
  mListedThisPass[found->first] = std::move(found->second);
  mListed.erase(found);
  return true;
}

void ListedFolders::Listed(const std::wstring& folderID, const std::wstring& path,
                           std::uint64_t readAt, const Stamp& stamp,
                           const LocalFolderListing::Digest& digest,
                           std::vector<Subfolder> subfolders) {
  Entry& entry = mListedThisPass[folderID];
  entry.path = path;
  entry.readAt = readAt;
  entry.stamp = stamp;
  entry.digest = digest;
  entry.subfolders = std::move(subfolders);
}

void ListedFolders::EndReconciliation(bool committed) {
  mChanged.clear();
  if (!committed) {
    Forget();
    mListedThisPass.clear();
    return;
  }
  // The swap leaves the old entries in mListedThisPass to be cleared; what remains there was
  // neither kept nor replaced by the same entry.
  mListed.swap(mListedThisPass);
  mListedThisPass.clear();
  mValid = true;
  // EndPass clears this; if it is never called, the next BeginReconciliation keeps nothing.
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

bool ListedFolders::Save(std::string& payload,
                         std::chrono::system_clock::time_point& lastFull) const {
  if (!mValid || mPassOpen || !mEverFull) {
    return false;
  }
  PassMemoryFile::Writer writer;
  std::uint64_t count = 0;
  // Adopt reads exactly this many entries, so the count must leave out what the loop below skips:
  // 5 entries with 2 touched give 3.
  for (const auto& [folderID, entry] : mListed) {
    count += RowsUnchanged(folderID, entry) ? 1 : 0;
  }
  writer.Number(count);
  for (const auto& [folderID, entry] : mListed) {
    if (!RowsUnchanged(folderID, entry)) {
      continue;
    }
    // Adopt reads the fields in this same order, so a change here needs the same change there.
    writer.Text(folderID);
    writer.Text(entry.path);
    writer.Number(entry.stamp.device);
    writer.Number(entry.stamp.inode);
    // Adopt casts back to signed, so a time before 1970 comes through as the same negative number.
    writer.Number(static_cast<std::uint64_t>(entry.stamp.modified));
    writer.Number(static_cast<std::uint64_t>(entry.stamp.changed));
    writer.Number(entry.digest.first);
    writer.Number(entry.digest.second);
    writer.Number(entry.subfolders.size());
    for (const Subfolder& subfolder : entry.subfolders) {
      writer.Text(subfolder.id);
      writer.Text(subfolder.name);
    }
  }
  payload = writer.Bytes();
  lastFull = PassMemoryFile::ToWallClock(mLastFull);
  return true;
}

bool ListedFolders::Adopt(const std::string& payload,
                          std::chrono::system_clock::time_point lastFull, Clock::time_point now) {
  Clock::time_point steadyLastFull;
  // The first BeginReconciliation sets mEverFull, so a later call is refused rather than replacing
  // what this process learned.
  if (mEverFull || !PassMemoryFile::ToSteadyClock(lastFull, kFullInterval, now, steadyLastFull)) {
    return false;
  }
  // The databases are as the saving process left them, so the rows are as
  // they were when each listing was read: as of every change noted so far.
  const std::uint64_t readAt = FolderChangeJournal::Instance().Now();
  PassMemoryFile::Reader reader(payload);
  // Entries gather in a local map, so a payload that breaks off or has bytes left over changes no
  // member.
  std::unordered_map<std::wstring, Entry> listed;
  std::uint64_t count = 0;
  if (!reader.Number(count)) {
    return false;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::wstring folderID;
    Entry entry;
    std::uint64_t modified = 0;
    std::uint64_t changed = 0;
    std::uint64_t subfolders = 0;
    if (!reader.Text(folderID) || !reader.Text(entry.path) || !reader.Number(entry.stamp.device) ||
        !reader.Number(entry.stamp.inode) || !reader.Number(modified) ||
        !reader.Number(changed) || !reader.Number(entry.digest.first) ||
        !reader.Number(entry.digest.second) || !reader.Number(subfolders)) {
      return false;
    }
    entry.stamp.modified = static_cast<std::int64_t>(modified);
    entry.stamp.changed = static_cast<std::int64_t>(changed);
    entry.readAt = readAt;
    for (std::uint64_t j = 0; j < subfolders; ++j) {
      Subfolder subfolder;
      if (!reader.Text(subfolder.id) || !reader.Text(subfolder.name)) {
        return false;
      }
      entry.subfolders.push_back(std::move(subfolder));
    }
    listed.emplace(std::move(folderID), std::move(entry));
  }
  if (!reader.AtEnd()) {
    return false;
  }
  mListed = std::move(listed);
  mEverFull = true;
  // The full interval goes on from the earlier process's walk; a restart does not extend it.
  mLastFull = steadyLastFull;
  mValid = true;
  mPassOpen = false;
  // The watch has seen nothing of the time between the processes.
  mWatching = false;
  return true;
}

void ListedFolders::Forget() {
  mValid = false;
  mListed.clear();
}

}  // namespace ZEV
