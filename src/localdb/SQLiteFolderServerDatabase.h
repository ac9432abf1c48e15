#pragma once

#include <string>
#include <vector>

#include "localdb/FolderTableLayout.h"
#include "localdb/IFileServerDatabase.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// Tables Folders and WorkspaceVersion of server.db, completed by
// SQLiteFileServerDatabase, the class that is instantiated. Several objects
// (server model, server hierarchy, transfer strategy) hold connections to the
// file at once; one thread at a time per object.
class SQLiteFolderServerDatabase : public SQLiteTransactionalDatabase<IFileServerDatabase> {
 public:
  using SAdditionalColumn = ZEV::SAdditionalColumn;

  explicit SQLiteFolderServerDatabase(const std::wstring& databasePath);

  void SetWorkspaceUpdateVersion(const std::wstring& version) override;
  // Throws with code 101 when the row "WS" is missing.
  std::wstring GetWorkspaceUpdateVersion() override;
  void SetWorkspaceRewound(bool rewound) override;
  bool IsWorkspaceRewound() override;
  void UpdateFolder(const FolderInformation& folder) override;
  void RemoveFolder(const std::wstring& folderID) override;
  void CreateFolder(const FolderInformation& folder) override;
  bool GetRootFolderInformation(FolderInformation& out) override;
  bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) override;
  void GetChildFolders(const std::wstring& parentFolderID,
                       std::vector<FolderInformation>& out) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
  // Deletes every folder row and empties the workspace update version, in one
  // transaction (the caller's, when one is open).
  virtual void Clear();
  virtual void CreateOrUpdateFolder(const FolderInformation& folder);
  virtual void GetAdditionalFolderColumns(std::vector<SAdditionalColumn>& columns);

 private:
  FolderTableLayout folders_;
};

}  // namespace ZEV
