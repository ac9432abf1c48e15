#pragma once

#include <string>
#include <vector>

#include "localdb/ITransactionalDatabase.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// Folders of the server mirror and the workspace update version up to which
// the mirror is current.
class IFolderServerDatabase : public ITransactionalDatabase {
 public:
  virtual void SetWorkspaceUpdateVersion(const std::wstring& version) = 0;
  // Empty until a snapshot or change list has been applied.
  virtual std::wstring GetWorkspaceUpdateVersion() = 0;
  // Set while the server's workspace stands older than the state the mirror held before (a
  // service restored from a backup), until a pass has settled every side again: until then the
  // mirror's absences and older versions are no changes to carry to the disk. Unset by default.
  virtual void SetWorkspaceRewound(bool rewound) = 0;
  virtual bool IsWorkspaceRewound() = 0;
  // Rewrites the folder's row; no row, no change.
  virtual void UpdateFolder(const FolderInformation& folder) = 0;
  // Removes the row with its whole subtree and the subtree's files.
  virtual void RemoveFolder(const std::wstring& folderID) = 0;
  // Inserts the row; for an ID already stored it updates that row and keeps
  // the folder's subtree.
  virtual void CreateFolder(const FolderInformation& folder) = 0;
  // The folder whose parent ID is empty; false, out untouched, without one.
  virtual bool GetRootFolderInformation(FolderInformation& out) = 0;
  virtual bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) = 0;
  // Appends the child rows; out is not cleared.
  virtual void GetChildFolders(const std::wstring& parentFolderID,
                               std::vector<FolderInformation>& out) = 0;
};

}  // namespace ZEV
