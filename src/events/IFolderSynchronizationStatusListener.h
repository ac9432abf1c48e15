#pragma once

#include <exception>

#include <boost/shared_ptr.hpp>

#include "events/ESynchronizationDirection.h"

namespace ZEV {

class SynchronizedFolder;

// The events of a synchronisation pass as a whole and of its folder
// operations. Every event has an empty default, so a listener overrides only
// what it needs. Operations with three events raise the first when they
// start, the second when they succeeded and the Error one when they failed.
// In two-folder events the first folder is the parent in the pass's tree.
// Records are shared: a listener may keep its copy; the exception is the
// raiser's own object and is valid only during the call.
//
// Thread contract: events arrive on the thread that runs the pass. A listener
// that shares data with other threads guards it itself, and must never call
// back into the broadcaster that delivers its events.
class IFolderSynchronizationStatusListener {
 public:
  typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;

  virtual ~IFolderSynchronizationStatusListener() {}

  // The pass as a whole.
  virtual void OnSynchronizationStart(bool) {}
  virtual void OnSynchronizationWillRestart() {}
  virtual void OnSynchronizationConnectedToServer() {}
  virtual void OnSynchronizationComplete() {}
  virtual void OnAuthenticationFailure() {}
  virtual void OnSynchronizationAbort(const std::exception&) {}
  virtual void OnSynchronizationCancelled() {}
  virtual void OnInternetConnectionFailure() {}
  virtual void OnInternetTimeoutException() {}
  virtual void OnSyncAnalysisStart() {}
  virtual void OnSyncAnalysisComplete() {}

  // Folder operations.
  virtual void BeforeAnalyzeFolderStructure(FolderPtr) {}
  virtual void AfterAnalyzeFolderStructure(FolderPtr) {}
  virtual void BeforeSynchronizeFolder(FolderPtr) {}
  virtual void AfterSynchronizeFolder(FolderPtr) {}
  virtual void BeforeSetSizeFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterSetSizeFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void SetSizeFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {}
  virtual void BeforeCommitFolderSelected(FolderPtr) {}
  virtual void AfterCommitFolderSelected(FolderPtr) {}
  virtual void CommitFolderSelectedError(FolderPtr, const std::exception&) {}
  virtual void BeforeSetReadOnlyFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterSetReadOnlyFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void SetReadOnlyFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {
  }
  virtual void BeforeSetTypeFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterSetTypeFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void SetTypeFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {}
  virtual void BeforeSetShareFlagFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterSetShareFlagFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void SetShareFlagFolderError(FolderPtr, ESynchronizationDirection,
                                       const std::exception&) {}
  virtual void BeforeCreateFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void AfterCreateFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void CreateFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                                 const std::exception&) {}
  virtual void BeforeSetNewFolder(FolderPtr, FolderPtr) {}
  virtual void AfterSetNewFolder(FolderPtr, FolderPtr) {}
  virtual void SetNewFolderError(FolderPtr, FolderPtr, const std::exception&) {}
  virtual void BeforePutFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void AfterPutFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void PutFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                              const std::exception&) {}
  virtual void OnFolderCorrelated(FolderPtr, FolderPtr) {}
  virtual void BeforeDeleteFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterDeleteFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void DeleteFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {}
  virtual void BeforeRemoveFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterRemoveFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void RemoveFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {}
  virtual void BeforeRenameFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterRenameFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void RenameFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) {}
  virtual void BeforeSetLocalContentFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void AfterSetLocalContentFolder(FolderPtr, ESynchronizationDirection) {}
  virtual void SetLocalContentFolderError(FolderPtr, ESynchronizationDirection,
                                          const std::exception&) {}
  virtual void BeforeMoveFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void AfterMoveFolder(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void MoveFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                               const std::exception&) {}
  virtual void BeforeMoveFolderBack(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void AfterMoveFolderBack(FolderPtr, FolderPtr, ESynchronizationDirection) {}
  virtual void MoveFolderBackError(FolderPtr, FolderPtr, ESynchronizationDirection,
                                   const std::exception&) {}
};

}  // namespace ZEV
