#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "localdb/records/FolderInformation.h"

namespace ZEV {

// What one reconciliation carries from its first pass to its third.
//
// The first pass reads every folder it enters once, with the LWV rows of
// that folder's files and subfolders. A row that no listed item took is a
// deletion candidate: only those can be recorded as deleted by the third
// pass, which therefore examines them alone instead of walking the tree a
// second time. Bounded by what changed, not by the size of the tree.
//
// Used by the reconciling thread only.
struct LocalReconcilePass {
  // Whether the ID lookups are logged ("LogFileIds"), read once per pass.
  bool logIDs = false;
  // In the order they were found; an ID taken later in the first pass (the
  // item was moved to a folder entered after its old one) leaves `pending`.
  std::vector<std::wstring> fileCandidates;
  std::vector<std::wstring> folderCandidates;
  std::unordered_set<std::wstring> pending;
  // Folders listed, folders whose listing the last pass left kept
  // (ListedFolders), and listed ones found as the last listing left them, for
  // the pass's log line.
  size_t listedFolders = 0;
  size_t keptFolders = 0;
  size_t unchangedListings = 0;

  void AddCandidate(std::vector<std::wstring>& list, const std::wstring& id) {
    list.push_back(id);
    pending.insert(id);
  }
  // An item on disk resolved to this sync ID.
  void Taken(const std::wstring& id) {
    if (!pending.empty()) {
      pending.erase(id);
    }
  }
  bool IsPending(const std::wstring& id) const { return pending.count(id) != 0; }
};

// A subfolder the first pass enters next, and whether its row is written.
struct ReconcileSubfolder {
  std::wstring id;
  std::wstring name;
  bool writeRow = false;
};

// A folder that the first pass has entered, with what its subtree needs.
struct LocalReconcileFolder {
  // Its disk record (sync ID, name, parent ID).
  FolderInformation record;
  std::wstring path;
  // The sync IDs of the folders from the first level below the root down to
  // this one, joined by "/": the ID path of its files without their names.
  std::wstring fileIDPrefix;
  // Listed with every folder below it, whatever the last pass kept: its
  // path or place changed (the ID paths below it with them) or it is new.
  bool wholeSubtree = false;
};

}  // namespace ZEV
