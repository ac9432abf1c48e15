#pragma once

#include <string>
#include <vector>

#include "localdb/FileTableLayout.h"
#include "localdb/SQLiteFolderServerDatabase.h"

namespace ZEV {

// server.db: the agent's copy of the server's workspace tree (folders, files
// and the workspace update version). The server model replaces a snapshot by
// Clear and the new rows inside one DatabaseTransaction of its own, so a
// failure keeps the old mirror and version. One thread at a time per object.
class SQLiteFileServerDatabase : public SQLiteFolderServerDatabase {
 public:
  explicit SQLiteFileServerDatabase(const std::wstring& databasePath);

  void UpdateFile(const FileInformation& file) override;
  void CreateNewFile(const FileInformation& file) override;
  void RemoveFile(const std::wstring& fileID) override;
  bool GetFileInformation(const std::wstring& fileID, FileInformation& out) override;
  bool GetFileInformation(const FolderInformation& folder, const std::wstring& fileName,
                          FileInformation& out) override;
  void GetFilesInFolder(const std::wstring& folderID, std::vector<FileInformation>& out) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
  // Deletes every file row, then clears the folders, in one transaction.
  void Clear() override;
  virtual void CreateOrUpdateFile(const FileInformation& file);
  virtual void GetAdditionalFileColumns(std::vector<SAdditionalColumn>& columns);

 private:
  FileTableLayout files_;
};

}  // namespace ZEV
