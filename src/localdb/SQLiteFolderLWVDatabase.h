#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localdb/FolderTableLayout.h"
#include "localdb/IFileLWVDatabase.h"
#include "localdb/KeptRows.h"
#include "localdb/SAdditionalColumn.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// Table Folders of lwv.db. Completed by SQLiteFileLWVDatabase and
// SQLiteSelectiveSyncLWVDatabase, the class that is instantiated. One thread
// at a time per object; each local hierarchy owns its own object.
//
// A pass looks up the same few folder rows for every file (the ID path and the
// path of a file walk its folder's chain up to the root several times): the
// rows read while a batch is open are kept (KeptRows) until the connection
// writes any folder row.
class SQLiteFolderLWVDatabase : public SQLiteTransactionalDatabase<IFileLWVDatabase> {
 public:
  using SAdditionalColumn = ZEV::SAdditionalColumn;

  explicit SQLiteFolderLWVDatabase(const std::wstring& databasePath);

  void UpdateFolder(const FolderInformation& folder) override;
  void RemoveFolder(const std::wstring& folderID) override;
  void CreateFolder(const FolderInformation& folder) override;
  bool GetFolderInformation(const std::wstring& folderID, FolderInformation& out) override;
  void GetChildFolders(const std::wstring& parentFolderID,
                       std::vector<FolderInformation>& out) override;
  bool GetFoldersCount(std::uint64_t& count);
  // Whether at least `count` folders have rows; reads no more rows than
  // that, where a count walks the whole table.
  bool HoldsAtLeastFolders(std::uint64_t count);

  void CreateOrUpgradeDatabaseIfNeeded() override;
  void OnOpenDatabase() override;
  virtual void GetAdditionalFolderColumns(std::vector<SAdditionalColumn>& columns);
  // True when the folder has no row or any stored field differs.
  virtual bool HasFolderChanged(const FolderInformation& folder);

 protected:
  // Single-value count query.
  std::uint64_t Count(const std::wstring& sql, const wchar_t* sourceFile, unsigned int line);

 private:
  static void NoteFolderWrite(sqlite3_context* context, int argc, sqlite3_value** argv);

  FolderTableLayout folders_;
  KeptRows<FolderInformation> keptRows_;
};

}  // namespace ZEV
