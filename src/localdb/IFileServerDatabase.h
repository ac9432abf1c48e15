#pragma once

#include <string>
#include <vector>

#include "localdb/IFolderServerDatabase.h"
#include "localdb/records/FileInformation.h"

namespace ZEV {

// Files of the server mirror.
class IFileServerDatabase : public IFolderServerDatabase {
 public:
  // Rewrites the file's row; no row, no change.
  virtual void UpdateFile(const FileInformation& file) = 0;
  // Inserts the row, replacing a row with the same file ID.
  virtual void CreateNewFile(const FileInformation& file) = 0;
  virtual void RemoveFile(const std::wstring& fileID) = 0;
  virtual bool GetFileInformation(const std::wstring& fileID, FileInformation& out) = 0;
  // The file of that exact name (letter case matters) in the folder.
  virtual bool GetFileInformation(const FolderInformation& folder, const std::wstring& fileName,
                                  FileInformation& out) = 0;
  // Appends the file rows of the folder; out is not cleared.
  virtual void GetFilesInFolder(const std::wstring& folderID,
                                std::vector<FileInformation>& out) = 0;
};

}  // namespace ZEV
