#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

class IFileSynchronizationContext;

// Answers the file-manager integration's three questions about a workspace folder, from the
// folder's record in the local workspace view and the last synchronised server state of the
// folder (its counterpart in sync.db): its kind (ZEVFolderType), how it is shared
// (ZEVFolderShareType) and whether the signed-in workspace owns it (ZEVFolderOwnerType).
// A folder without a counterpart answers from a default server record: private, not shared,
// owned by the workspace in the preference "WSID".
//
// Failures propagate and leave the out-parameter as it was: FileNotFoundException for a path
// that is neither known to the view nor an existing folder (or whose ancestors lack records),
// SQLiteDatabaseException from the databases.
//
// Thread contract: used on the main thread. The object holds a synchronisation context of its
// own (own connections to lwv.db and sync.db, none of the server side); every query reads
// afresh, inside one sync.db transaction.
class FolderSyncInfo {
 public:
  FolderSyncInfo();
  // With a context of the caller's (only its local hierarchy and file delegate are used).
  explicit FolderSyncInfo(boost::shared_ptr<IFileSynchronizationContext> context);
  ~FolderSyncInfo();
  FolderSyncInfo(const FolderSyncInfo&) = delete;
  FolderSyncInfo& operator=(const FolderSyncInfo&) = delete;

  void GetFolderType(std::wstring path, short* out);
  void GetFolderShareType(std::wstring path, short* out);
  void GetFolderOwner(std::wstring path, short* out);

 private:
  boost::shared_ptr<IFileSynchronizationContext> context_;
};

}  // namespace ZEV
