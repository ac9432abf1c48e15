#pragma once

#include <string>
#include <vector>

#include "localdb/FolderTableLayout.h"
#include "localdb/IFolderSynchronizationDatabase.h"
#include "localdb/SAdditionalColumn.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// Table Folders of sync.db: one row per local folder and one per server
// folder, each naming its counterpart. Instantiated only over
// IFileSynchronizationDatabase. Thread contract: that of the template (one
// thread at a time per object).
template <class I>
class SQLiteFolderSynchronizationDatabase : public SQLiteTransactionalDatabase<I> {
 public:
  explicit SQLiteFolderSynchronizationDatabase(const std::wstring& databasePath);

  void CorrelateFolders(const FolderInformation& first, const FolderInformation& second) override;
  void UpdateFolder(const FolderInformation& folder) override;
  void RemoveFolder(const std::wstring& folderID) override;
  bool GetCorrelatedFolderID(const FolderInformation& folder, std::wstring& correlatedID) override;
  bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) override;
  void GetChildFolders(const std::wstring& parentFolderID,
                       std::vector<FolderInformation>& out) override;
  // A failing step answers false; only a failing prepare throws.
  bool FolderExists(const std::wstring& folderID) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
  virtual void GetAdditionalFolderColumns(SAdditionalColumns& columns);

  // Inserts the folder's row naming counterpart, or rewrites it when a stored
  // field differs; an unchanged row is not written, so correlating never
  // deletes a row (and never fires the delete triggers).
  void AddFolder(const FolderInformation& folder, const std::wstring& counterpart);

 private:
  FolderTableLayout folders_;
};

}  // namespace ZEV
