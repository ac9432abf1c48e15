#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localdb/IFolderLWVDatabase.h"
#include "localdb/records/FileInformation.h"

namespace ZEV {

// Files of the local workspace view.
class IFileLWVDatabase : public IFolderLWVDatabase {
 public:
  // Writes only when the stored row differs; no row, no change.
  virtual void UpdateFile(const FileInformation& file) = 0;
  // Inserts the row, replacing a row with the same file ID.
  virtual void CreateNewFile(const FileInformation& file) = 0;
  virtual void RemoveFile(const std::wstring& fileID) = 0;
  virtual bool GetFileInformation(const std::wstring& fileID, FileInformation& out) = 0;
  // The first file SQLite returns with that universal ID.
  virtual bool GetFileInformationByUnivID(const std::wstring& univID, FileInformation& out) = 0;
  // Appends the file rows of the folder; out is not cleared.
  virtual void GetFilesInFolder(const std::wstring& folderID,
                                std::vector<FileInformation>& out) = 0;
  virtual bool GetFilesCount(std::uint64_t& count) = 0;
};

}  // namespace ZEV
