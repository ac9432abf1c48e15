#pragma once

#include <exception>

#include <boost/shared_ptr.hpp>

#include "events/IFolderSynchronizationStatusListener.h"

namespace ZEV {

class IFileSynchronizationContext;
class SynchronizedFile;

// Adds to the pass and folder events the hand-over of the synchronisation
// context and the events of the file phases and file operations; the
// vocabulary every status listener speaks. Every operation has an empty
// default. In file events the folder is the one that holds the file; the
// bool of the upload, download and correlation events is true for a new file
// and false for a modified one. "SetCapabilites" is spelled as the events
// have always been spelled.
//
// Thread contract: as the folder interface. Initialize runs on the thread
// that registers the listener.
class IFileSynchronizationStatusListener : public IFolderSynchronizationStatusListener {
 public:
  typedef boost::shared_ptr<SynchronizedFile> FilePtr;
  typedef boost::shared_ptr<IFileSynchronizationContext> ContextPtr;

  ~IFileSynchronizationStatusListener() override {}

  // Not an event of the pass: the broadcaster hands its context over when the
  // listener is registered.
  virtual void Initialize(ContextPtr) {}

  // File phases of one folder.
  virtual void BeforeAnalyzeFolderContents(FolderPtr) {}
  virtual void AfterAnalyzeFolderContents(FolderPtr) {}
  virtual void BeforeFinalizingFolderContentAnalysis(FolderPtr) {}
  virtual void AfterFinalizingFolderContentAnalysis(FolderPtr) {}
  virtual void BeforeSynchronizeFolderContents(FolderPtr) {}
  virtual void AfterSynchronizeFolderContents(FolderPtr) {}

  // File operations.
  virtual void BeforeUploadFile(FolderPtr, FilePtr, bool) {}
  virtual void AfterUploadFile(FolderPtr, FilePtr, bool) {}
  virtual void UploadFileError(FolderPtr, FilePtr, bool, const std::exception&) {}
  virtual void BeforeDownloadFile(FolderPtr, FilePtr, bool) {}
  virtual void AfterDownloadFile(FolderPtr, FilePtr, bool) {}
  virtual void DownloadFileError(FolderPtr, FilePtr, bool, const std::exception&) {}
  virtual void BeforeRedownloadFile(FolderPtr, FilePtr) {}
  virtual void AfterRedownloadFile(FolderPtr, FilePtr) {}
  virtual void RedownloadFileError(FolderPtr, FilePtr, bool, const std::exception&) {}
  virtual void BeforeSetLocalContentFile(FolderPtr, FilePtr) {}
  virtual void AfterSetLocalContentFile(FolderPtr, FilePtr) {}
  virtual void SetLocalContentFileError(FolderPtr, FilePtr, bool, const std::exception&) {}
  virtual void BeforeDeleteFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void AfterDeleteFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void DeleteFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                               const std::exception&) {}
  virtual void BeforeRenameFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void AfterRenameFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void RenameFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                               const std::exception&) {}
  virtual void BeforeRemoveLocalFile(FolderPtr, FilePtr) {}
  virtual void AfterRemoveLocalFile(FolderPtr, FilePtr) {}
  virtual void RemoveLocalFileError(FolderPtr, FilePtr, const std::exception&) {}
  virtual void BeforeLocalFileSetParent(FolderPtr, FilePtr) {}
  virtual void AfterLocalFileSetParent(FolderPtr, FilePtr) {}
  virtual void LocalFileSetParentError(FolderPtr, FilePtr, const std::exception&) {}
  virtual void BeforeMoveFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void AfterMoveFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void MoveFileError(FolderPtr, FilePtr, ESynchronizationDirection, const std::exception&) {
  }
  virtual void BeforeMoveFileBack(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void AfterMoveFileBack(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void MoveFileBackError(FolderPtr, FilePtr, ESynchronizationDirection,
                                 const std::exception&) {}
  virtual void BeforeSetCapabilitesFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void AfterSetCapabilitesFile(FolderPtr, FilePtr, ESynchronizationDirection) {}
  virtual void SetCapabilitesFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                                       const std::exception&) {}
  virtual void OnFileCorrelated(FolderPtr, FilePtr, bool) {}
};

}  // namespace ZEV
