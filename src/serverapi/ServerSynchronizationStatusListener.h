#pragma once

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEV {

// Writes the activity trail of every pass to the log file (area "SyncListn"): the start and
// end of a pass, every folder created, deleted, renamed, moved or correlated, and every upload,
// download, delete, rename and move of a file. Progress lines are at the detail level,
// failures at the error level; no text is built unless the area writes at that level. Every
// event not overridden here writes nothing.
//
// Thread contract: no state; called by the broadcaster on the synchronisation thread. The
// logger serialises the writes.
class ServerSynchronizationStatusListener : public IFileSynchronizationStatusListener {
 public:
  void OnSynchronizationStart(bool) override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception&) override;
  void OnSynchronizationCancelled() override;

  void AfterCreateFolder(FolderPtr parent, FolderPtr folder, ESynchronizationDirection) override;
  void CreateFolderError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection,
                         const std::exception&) override;
  void AfterDeleteFolder(FolderPtr folder, ESynchronizationDirection) override;
  void DeleteFolderError(FolderPtr folder, ESynchronizationDirection,
                         const std::exception&) override;
  void AfterRenameFolder(FolderPtr folder, ESynchronizationDirection) override;
  void RenameFolderError(FolderPtr folder, ESynchronizationDirection,
                         const std::exception&) override;
  void AfterMoveFolder(FolderPtr destination, FolderPtr folder, ESynchronizationDirection) override;
  void MoveFolderError(FolderPtr destination, FolderPtr folder, ESynchronizationDirection,
                       const std::exception&) override;
  void OnFolderCorrelated(FolderPtr parent, FolderPtr folder) override;

  void BeforeUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void UploadFileError(FolderPtr folder, FilePtr file, bool, const std::exception&) override;
  void BeforeDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void DownloadFileError(FolderPtr folder, FilePtr file, bool, const std::exception&) override;
  void AfterDeleteFile(FolderPtr folder, FilePtr file, ESynchronizationDirection) override;
  void DeleteFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection,
                       const std::exception&) override;
  void AfterRenameFile(FolderPtr folder, FilePtr file, ESynchronizationDirection) override;
  void RenameFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection,
                       const std::exception&) override;
  void AfterMoveFile(FolderPtr folder, FilePtr file, ESynchronizationDirection) override;
  void MoveFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection,
                     const std::exception&) override;
  void OnFileCorrelated(FolderPtr folder, FilePtr file, bool isNew) override;
};

}  // namespace ZEV
