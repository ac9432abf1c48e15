#pragma once

#include <string>
#include <vector>

#include "localdb/IFolderSynchronizationDatabase.h"
#include "localdb/records/FileInformation.h"

namespace ZEV {

// Last synchronised state of files on both sides and their correlation.
class IFileSynchronizationDatabase : public IFolderSynchronizationDatabase {
 public:
  // Appends the file rows of the folder; out is not cleared.
  virtual void GetFilesInFolder(const std::wstring& folderID,
                                std::vector<FileInformation>& out) = 0;
  // Both sides' rows of one folder in one read, appended as GetFilesInFolder
  // appends each side's.
  virtual void GetFilesInFolders(const std::wstring& localFolderID,
                                 const std::wstring& remoteFolderID,
                                 std::vector<FileInformation>& localOut,
                                 std::vector<FileInformation>& remoteOut) = 0;
  // Writes the pair's two rows. Pairs stay one to one: a row that still names
  // either file as its counterpart from an earlier pairing is removed, so that
  // the file it stands for counts as unpaired.
  virtual void CorrelateFiles(const FileInformation& first, const FileInformation& second) = 0;
  // Rewrites the row of the file's ID; the counterpart is kept.
  virtual void UpdateFile(const FileInformation& file) = 0;
  // Removes that one row; the counterpart's row stays.
  virtual void RemoveFile(const std::wstring& fileID) = 0;
  // Removes the file's row and its counterpart's row when that one names the
  // file back: the file's earlier pairing as a whole.
  virtual void RemoveFilePair(const std::wstring& fileID) = 0;
  virtual bool GetCorrelatedFileID(const FileInformation& file, std::wstring& correlatedID) = 0;
  virtual bool GetFileInformation(const std::wstring& fileID, FileInformation& out) = 0;
};

}  // namespace ZEV
