#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>

#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/streams/IFileInputStream.h"
#include "localmodel/streams/ITransactionedFileOutputStream.h"

namespace ZEV {

class ITransactionalDatabase;

// What only the local side offers: paths, streams, download finalisation, the
// records of the local workspace view (LWV), its initial set-up and the
// selective-sync schedule.
class ILocalFileHierarchy : public IFileHierarchy {
 public:
  // Every local implementation provides these two.
  FolderInformation GetFolderInformationByID(const std::wstring& folderID) override = 0;
  void ForgetFolderAndChildren(const FolderInformation& folder) override = 0;

  // The synchronisation pass that began with Update has ended; one that did
  // not succeed makes the next Update list every folder.
  virtual void EndPass(bool succeeded) = 0;
  virtual std::wstring GetPathForFolder(const FolderInformation& folder) = 0;
  virtual std::wstring GetPathForFile(const FileInformation& file) = 0;
  virtual FileInformation GetFileInformationByID(const std::wstring& fileID) = 0;
  virtual FileInformation GetFileInformationByUnivID(const std::wstring& univID) = 0;
  virtual FolderInformation GetFolderInformationForPath(const std::wstring& path) = 0;
  virtual FileInformation GetFileInformationForPath(const std::wstring& path) = 0;
  // The chain of records from the top-level folder down to the folder.
  virtual void GetPathToFolder(const FolderInformation& folder,
                               std::vector<FolderInformation>& chain) = 0;
  virtual std::wstring GetRelativePath(const std::wstring& absolutePath) = 0;
  virtual std::wstring GetAbsolutePath(const std::wstring& relativePath) = 0;
  virtual std::wstring GetTempFolder() = 0;
  // A new temporary file path for every call.
  virtual std::wstring GetTempFilePath() = 0;
  virtual boost::shared_ptr<IFileInputStream> CreateInputStreamFromPath(
      const std::wstring& path) = 0;
  virtual boost::shared_ptr<IFileInputStream> CreateInputStreamFromFileInfo(
      const FileInformation& file) = 0;
  // localFile and folder may be null (callers give one of them); tempPath is
  // empty for a new download and the stored path for a resumed one.
  virtual boost::shared_ptr<ITransactionedFileOutputStream> CreateOutputStream(
      const FileInformation& serverFile, const FileInformation* localFile,
      const FolderInformation* folder, const std::wstring& tempPath) = 0;
  // Puts a finished download into place; returns the path it was put at.
  virtual std::wstring FinalizeFileDownload(boost::shared_ptr<FileInformation> recordedLocalFile,
                                            unsigned long long expectedSize,
                                            const std::wstring& tempPath,
                                            const std::wstring& destinationPath,
                                            const std::wstring& universalID,
                                            ZEV_TIMESTAMP creationTime,
                                            ZEV_TIMESTAMP modificationTime) = 0;
  virtual FileInformation SetNewFile(const FileInformation& serverFile,
                                     const FolderInformation& folder) = 0;
  virtual FileInformation SetModifiedFile(const FileInformation& serverFile,
                                          const FileInformation& localFile) = 0;
  virtual FileInformation SetFileName(const FileInformation& file, std::wstring newName) = 0;
  virtual FileInformation SetFileParent(const FileInformation& file,
                                        const FolderInformation& folder) = 0;
  virtual void ForgetFile(const FileInformation& file) = 0;
  virtual void SetFileDeleted(const FileInformation& file) = 0;
  virtual void RemoveFile(const FileInformation& file) = 0;
  virtual FileInformation SetFileLocalContent(const FileInformation& file, bool localContent) = 0;
  virtual bool IsLWVSetup() = 0;
  // Seeds the local view from the server's complete view.
  virtual bool InitialLWVSetup(boost::shared_ptr<boost::property_tree::wptree> completeView) = 0;
  // One record per folder whose selection changed, SELECTED holding the
  // wanted state.
  virtual void ScheduleFoldersForSelectedSync(std::vector<FolderInformation>& folders) = 0;
  virtual void GetFoldersScheduledForSelectedSync(std::map<std::wstring, bool>& scheduled) = 0;
  virtual void MoveTempFileToFinalPath(const std::wstring& tempPath,
                                       const std::wstring& finalPath) = 0;
  virtual void CopyTempFileToFinalPath(const std::wstring& tempPath,
                                       const std::wstring& finalPath) = 0;
};

}  // namespace ZEV
