#pragma once

#include <boost/shared_ptr.hpp>
#include <set>
#include <string>
#include <vector>

#include "localdb/SQLiteFileServerDatabase.h"
#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/records/Timestamp.h"
#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/IProgressListener.h"
#include "serverapi/ServerChangesSinceRead.h"
#include "serverapi/WorkspaceFolderChanges.h"
#include "serverapi/WorkspaceFolderContents.h"
#include "serverapi/WorkspaceServerAPI.h"

namespace ZEV {

class IAbortOperationCheck;
class IWorkspaceSession;

// Keeps the server mirror (server.db) in step with the server: Update brings it up to date
// from a full snapshot or from the change list since the stored revision, and each server-side
// operation sends its request and then records the server's answer in the mirror.
//
// Update makes every request first and writes the mirror in one transaction afterwards, so a
// failed request leaves mirror and revision untouched and readers on other connections see
// either the old or the new mirror. A folder removed from the mirror takes its whole mirrored
// subtree (folders and files) with it.
//
// Thread contract: one thread at a time (in practice the synchronisation thread); the object
// holds its own connection to server.db and takes no lock. A snapshot asks for the contents of
// several folders at once from threads of its own, which end before it returns; they touch
// neither the mirror nor the object, and ask the abort check one at a time.
class ServerFileManager {
 public:
  using Entry = boost::shared_ptr<WorkspaceFolderChanges>;

  ServerFileManager(const std::wstring& databasePath, boost::shared_ptr<IWorkspaceSession> session);
  virtual ~ServerFileManager();

  // True when the mirror was written. An update with deltas whose change list carries the
  // stored revision (a 304 among them) writes nothing and returns false. Request failures and
  // OperationAbortedException pass out before anything is written.
  // A full snapshot whose revision is lower than the stored one (the server went back to an
  // older state) also marks the mirror rewound, in the same transaction.
  bool Update(IAbortOperationCheck* abortCheck, bool useDeltas);
  // The rewound mark of the mirror (see IFolderServerDatabase::SetWorkspaceRewound).
  void SetWorkspaceRewound(bool rewound);

  // The whole tree, folder by folder (several asked for at once). A tree that lists a folder twice
  // (a folder inside itself or below itself among them) is refused with
  // UnexpectedServerResponseException.
  Entry SnapshotEntireWorkspace(IAbortOperationCheck* abortCheck);
  Entry SnapshotFolderAndSubfolders(const boost::shared_ptr<WorkspaceFolderContents>& contents,
                                    IAbortOperationCheck* abortCheck);

  // Sharing: every folder below a shared folder becomes shared, then each folder (not the
  // root) gets its shared flag from its parent, itself and its subtree.
  void ProcessChanges(Entry& entry);
  void ProcessSharedFolders(Entry& entry, const FolderInformation* folder);
  bool ProcessSharedInHeirarchy(Entry& entry, bool parentShared);
  // Read-only: below every folder of a change list, the mirrored subtree joins the change tree;
  // where a folder's read-only state differs from the mirror, the subtree takes the new state.
  // A mirrored folder that the change list reports at another place (moved away, or deleted)
  // does not join under its old parent: its mirrored record would undo the change.
  void ProcessDeltaFoldersForPermissionChanges(Entry& changes);
  void ProcessSubFoldersForPermissionChanges(Entry& entry, bool readOnlyChanged,
                                             const std::set<std::wstring>& reported);
  // Writes one entry and its subtree into the mirror (inside the caller's transaction).
  void ApplyChanges(const Entry& entry);
  // Writes what stays of the entry's subtree; collects the folders that leave the mirror.
  void WriteChanges(const Entry& entry, std::vector<const WorkspaceFolderChanges*>& removed);
  // The shared name filter of both sides; logs a name it turns away.
  bool IsSyncableFileName(const std::wstring& name);

  FolderInformation FolderCreate(const FolderInformation& parent, const std::wstring& name);
  FolderInformation FolderRename(const FolderInformation& folder, const std::wstring& name);
  FolderInformation FolderMove(const FolderInformation& folder, const FolderInformation& newParent);
  // Refused (ServerFileConflictException) when a file below the folder changed on the server
  // since the pass read the changes, other than by this client.
  void FolderDelete(const FolderInformation& folder);
  FileInformation FileRename(const FileInformation& file, const std::wstring& name);
  FileInformation FileMove(const FileInformation& file, const FolderInformation& folder);
  // Refused (ServerFileConflictException) when the server holds another revision of the file
  // than `file` (another client sent it since the pass read the changes).
  void FileDelete(const FileInformation& file);

 private:
  // Brings the changes since the pass's read up to now; false without a read revision.
  bool RefreshChangesSinceRead();
  // `listed`: every folder ID the walk has met so far, the starting folder's included.
  Entry SnapshotFolderAndSubfolders(const boost::shared_ptr<WorkspaceFolderContents>& contents,
                                    IAbortOperationCheck* abortCheck,
                                    std::set<std::wstring>& listed);

  // Folders a snapshot asks for at once unless the "ListingsInFlight" setting says otherwise
  // (0 and 1 both ask for one at a time).
  static constexpr std::size_t kDefaultListingsInFlight = 4;
  static constexpr std::size_t kMostListingsInFlight = 16;

  WorkspaceServerAPI WorkspaceAPI;
  SQLiteFileServerDatabase MirrorDatabase;  // every write of the mirror
  const std::size_t listingsInFlight_;      // folders a snapshot asks for at once
  ServerChangesSinceRead ChangesSinceRead{WorkspaceAPI};
};

}  // namespace ZEV
