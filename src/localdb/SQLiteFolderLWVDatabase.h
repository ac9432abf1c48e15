#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "localdb/FolderTableLayout.h"
#include "localdb/IFileLWVDatabase.h"
#include "localdb/SAdditionalColumn.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// Table Folders of lwv.db. Completed by SQLiteFileLWVDatabase and
// SQLiteSelectiveSyncLWVDatabase, the class that is instantiated. One thread
// at a time per object; each local hierarchy owns its own object.
//
// A pass looks up the same few folder rows for every file (the ID path and the
// path of a file walk its folder's chain up to the root several times), so
// while a batch is open the rows read are kept until the batch ends, a write
// is rolled back or the connection writes any folder row.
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

  // Kept rows are dropped beyond this many: a pass over a large tree reads
  // every folder once, and only the chain of the current one comes back.
  static constexpr std::size_t kMostKeptRows = 4096;

  FolderTableLayout folders_;
  // Rows read in the batch of generation keptGeneration_ while the connection
  // had written folder rows folderWrites_ times (keptWrites_); no value: no row.
  std::unordered_map<std::wstring, std::optional<FolderInformation>> keptRows_;
  std::uint64_t keptGeneration_ = 0;
  std::uint64_t keptWrites_ = 0;
  std::uint64_t folderWrites_ = 0;
};

}  // namespace ZEV
