#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/filewatch/WatchedChanges.h"
#include "localmodel/listing/LocalFolderListing.h"

namespace ZEV {

// What the last reconciliation learned from listing each folder, so that the
// next one, in a running agent, lists only the folders that may have
// changed.
//
// A folder's listing is kept when all of these hold since it was listed:
// - the file watch was in place without a gap or a loss (one epoch of
//   WatchedChanges, watching at both ends) and reported no change in it;
// - the folder's directory carries the same identity, modification and
//   change times (a second hint, for what the watch may miss);
// - no record write touched its files, its subfolders' rows or its own row
//   (FolderChangeJournal): the local view still holds what the listing left;
// - it stands at the same path.
// Then listing it again would find the rows as they are, and only its
// subfolders (kept with it) need a look.
//
// Without the watch (a process that just started, or changes reported in
// the folder), a folder is listed, and its rows are still left unread when
// the listing's digest equals the one kept and the other conditions hold:
// the listing then found what it found before, and the rows were as it
// left them. What a pass learned is handed to the next process through
// Save and Adopt, which the caller ties to the record databases' stamps
// (PassMemoryFile), so that rows written since by any process count.
//
// Everything is forgotten, so that the next reconciliation lists every
// folder, after one that failed or was full (asked for, or due
// kFullInterval after the last full one, which bounds how long a change
// nothing reported stays unseen), and after a synchronisation pass that did
// not end well or never ended.
//
// Thread contract: none; the reconciling thread alone uses it.
class ListedFolders {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kFullInterval{5};

  // What identifies a directory's listing as of a moment.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds
    bool operator==(const Stamp& other) const {
      return device == other.device && inode == other.inode && modified == other.modified &&
             changed == other.changed;
    }
  };
  struct Subfolder {
    std::wstring id;
    std::wstring name;
  };

  // The stamp of the directory at the path (no link followed); false when it
  // cannot be read.
  static bool ReadStamp(const std::wstring& path, Stamp& stamp);

  // At the start of each reconciliation, with what the watch saw since the
  // last. Answers whether this one lists every folder.
  bool BeginReconciliation(WatchedChanges::Snapshot changes, bool full, Clock::time_point now);
  // Whether the folder's listing is kept; then `subfolders` holds its
  // subfolders as listed, and the listing stays kept for this reconciliation.
  bool Keeps(const std::wstring& folderID, const std::wstring& path, const Stamp& stamp,
             std::vector<Subfolder>& subfolders);
  // The same for a folder just listed with the digest, whatever the watch
  // reported: its rows need not be read.
  bool KeepsListing(const std::wstring& folderID, const std::wstring& path, const Stamp& stamp,
                    const LocalFolderListing::Digest& digest, std::vector<Subfolder>& subfolders);
  // The folder was listed in full, with its rows read after journal count
  // `readAt`, its directory stamped before.
  void Listed(const std::wstring& folderID, const std::wstring& path, std::uint64_t readAt,
              const Stamp& stamp, const LocalFolderListing::Digest& digest,
              std::vector<Subfolder> subfolders);
  // At the end of the reconciliation; what it learned counts only when it
  // committed.
  void EndReconciliation(bool committed);
  // At the end of the synchronisation pass that the reconciliation began.
  void EndPass(bool succeeded);

  // What the last pass learned, for a later process: the listings whose rows
  // no write has touched since, and the time of the last full walk. Empty
  // when nothing can be handed on (no pass ended well since the last loss).
  bool Save(std::string& payload, std::chrono::system_clock::time_point& lastFull) const;
  // Takes what Save wrote in an earlier process, whose record databases are
  // as they were then, before the first reconciliation of this one. Refused
  // when the full walk it rests on is due or the payload is damaged.
  bool Adopt(const std::string& payload, std::chrono::system_clock::time_point lastFull,
             Clock::time_point now);

 private:
  struct Entry {
    std::wstring path;
    std::uint64_t readAt = 0;
    Stamp stamp;
    LocalFolderListing::Digest digest;
    std::vector<Subfolder> subfolders;
  };
  void Forget();
  // Whether no record write touched the entry's folder since it was read.
  static bool RowsUnchanged(const std::wstring& folderID, const Entry& entry);
  bool Keep(std::unordered_map<std::wstring, Entry>::iterator found,
            std::vector<Subfolder>& subfolders);

  bool mEverFull = false;
  Clock::time_point mLastFull;
  // The last committed reconciliation's watch state, valid while mValid.
  bool mValid = false;
  bool mPassOpen = false;
  std::uint64_t mEpoch = 0;
  bool mWatching = false;
  // This reconciliation's.
  bool mKeeping = false;
  bool mKeepingListings = false;
  std::uint64_t mPendingEpoch = 0;
  bool mPendingWatching = false;
  std::unordered_set<std::wstring> mChanged;
  std::unordered_map<std::wstring, Entry> mListed;
  std::unordered_map<std::wstring, Entry> mListedThisPass;
};

}  // namespace ZEV
