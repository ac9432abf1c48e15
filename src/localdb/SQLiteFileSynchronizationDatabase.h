#pragma once

#include <string>
#include <vector>

#include "localdb/FileTableLayout.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localdb/SQLiteFolderSynchronizationDatabase.h"

namespace ZEV {

// sync.db: table Files beside the Folders table of its base. Each
// synchronisation context makes one object; several connections may use the
// file at once (write-ahead log, busy wait). One thread at a time per object.
template <class I>
class SQLiteFileSynchronizationDatabase : public SQLiteFolderSynchronizationDatabase<I> {
 public:
  explicit SQLiteFileSynchronizationDatabase(const std::wstring& databasePath);

  void GetFilesInFolder(const std::wstring& folderID, std::vector<FileInformation>& out) override;
  void GetFilesInFolders(const std::wstring& localFolderID, const std::wstring& remoteFolderID,
                         std::vector<FileInformation>& localOut,
                         std::vector<FileInformation>& remoteOut) override;
  void CorrelateFiles(const FileInformation& first, const FileInformation& second) override;
  void UpdateFile(const FileInformation& file) override;
  void RemoveFile(const std::wstring& fileID) override;
  void RemoveFilePair(const std::wstring& fileID) override;
  bool GetCorrelatedFileID(const FileInformation& file, std::wstring& correlatedID) override;
  bool GetFileInformation(const std::wstring& fileID, FileInformation& out) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
  virtual void GetAdditionalFileColumns(SAdditionalColumns& columns);

  // Inserts the file's row naming counterpart; an existing row of the same
  // FileID is replaced whole.
  void AddFile(const FileInformation& file, const std::wstring& counterpart);

 private:
  // Removes the row of fileID's recorded counterpart when that row names
  // fileID back and is not keptPartner's.
  void RemoveFormerCounterpart(const std::wstring& fileID, const std::wstring& keptPartner);

  FileTableLayout files_;
  // The rows of either of two folders.
  std::wstring filesInEitherFolder_;
};

}  // namespace ZEV
