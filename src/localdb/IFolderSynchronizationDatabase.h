#pragma once

#include <string>
#include <vector>

#include "localdb/ITransactionalDatabase.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// Last synchronised state of folders on both sides and which local folder and
// server folder are the same thing.
class IFolderSynchronizationDatabase : public ITransactionalDatabase {
 public:
  // Stores both records as their new last state, each naming the other.
  virtual void CorrelateFolders(const FolderInformation& first,
                                const FolderInformation& second) = 0;
  // Rewrites the row of the folder's ID; the counterpart is kept.
  virtual void UpdateFolder(const FolderInformation& folder) = 0;
  // Removes the row, its counterpart and the subtrees of both with their files.
  virtual void RemoveFolder(const std::wstring& folderID) = 0;
  // The counterpart's ID; false when the folder has no row.
  virtual bool GetCorrelatedFolderID(const FolderInformation& folder,
                                     std::wstring& correlatedID) = 0;
  // False, out untouched, when there is no row.
  virtual bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) = 0;
  // Appends the child rows; out is not cleared.
  virtual void GetChildFolders(const std::wstring& parentFolderID,
                               std::vector<FolderInformation>& out) = 0;
  virtual bool FolderExists(const std::wstring& folderID) = 0;
};

}  // namespace ZEV
