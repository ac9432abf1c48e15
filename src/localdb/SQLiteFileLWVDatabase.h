#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localdb/FileTableLayout.h"
#include "localdb/SQLiteFolderLWVDatabase.h"

namespace ZEV {

// Table Files of lwv.db beside the Folders table of its base. One thread at
// a time per object.
class SQLiteFileLWVDatabase : public SQLiteFolderLWVDatabase {
 public:
  explicit SQLiteFileLWVDatabase(const std::wstring& databasePath);

  void UpdateFile(const FileInformation& file) override;
  void CreateNewFile(const FileInformation& file) override;
  void RemoveFile(const std::wstring& fileID) override;
  bool GetFileInformation(const std::wstring& fileID, FileInformation& out) override;
  bool GetFileInformationByUnivID(const std::wstring& univID, FileInformation& out) override;
  void GetFilesInFolder(const std::wstring& folderID, std::vector<FileInformation>& out) override;
  bool GetFilesCount(std::uint64_t& count) override;
  // Whether any file has a row; reads one row at most.
  bool HoldsAnyFile();

  void CreateOrUpgradeDatabaseIfNeeded() override;
  virtual void GetAdditionalFileColumns(std::vector<SAdditionalColumn>& columns);
  // True when the file has no row or any stored field differs.
  virtual bool HasFileChanged(const FileInformation& file);

 private:
  FileTableLayout files_;
};

}  // namespace ZEV
