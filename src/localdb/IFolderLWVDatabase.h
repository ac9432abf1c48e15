#pragma once

#include <string>
#include <vector>

#include "localdb/ITransactionalDatabase.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// Folders of the local workspace view: the state in which the local
// hierarchy last saw each folder on disk, with the selection flags.
class IFolderLWVDatabase : public ITransactionalDatabase {
 public:
  // Writes only when the stored row differs; no row, no change.
  virtual void UpdateFolder(const FolderInformation& folder) = 0;
  // Removes the folder with its whole subtree and the subtree's files.
  virtual void RemoveFolder(const std::wstring& folderID) = 0;
  // Inserts the row; for an ID already stored it updates that row and keeps
  // the folder's subtree.
  virtual void CreateFolder(const FolderInformation& folder) = 0;
  // False, out untouched, when there is no row.
  virtual bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) = 0;
  // Appends the child rows; out is not cleared.
  virtual void GetChildFolders(const std::wstring& parentFolderID,
                               std::vector<FolderInformation>& out) = 0;
};

}  // namespace ZEV
