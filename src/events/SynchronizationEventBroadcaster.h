#pragma once

#include <exception>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEV {

// The status listener every synchronisation pass talks to: it passes each
// event, with the same arguments, to every registered listener in
// registration order, and shields the pass from its listeners. A listener's
// exception is logged (level Error, area SyncListn) and the next listener
// still receives the event; only OperationAbortedException ends the fan-out
// and reaches the raiser, as the same exception object.
//
// Thread contract: mLock (not recursive) guards mListeners. It is held for a
// whole fan-out, every listener's handling of the event included, and for a
// whole registration or removal, the new listener's Initialize included; so
// events from several threads never interleave within one fan-out, and a
// registration waits for a running fan-out. A listener must therefore never
// call back into the broadcaster (an event, AddStatusListener or
// RemoveStatusListener) from an event or from its Initialize: the thread
// would wait on itself. Initialize(context) takes no lock: the owner calls it
// once, right after construction, before any registration and any event.
class SynchronizationEventBroadcaster : public IFileSynchronizationStatusListener {
 public:
  typedef boost::shared_ptr<IFileSynchronizationStatusListener> ListenerPtr;

  SynchronizationEventBroadcaster();
  ~SynchronizationEventBroadcaster() override;
  SynchronizationEventBroadcaster(const SynchronizationEventBroadcaster&) = delete;
  SynchronizationEventBroadcaster& operator=(const SynchronizationEventBroadcaster&) = delete;

  // Calls the listener's Initialize with the stored context (empty before
  // Initialize), then appends it; a listener added twice is held twice. When
  // Initialize throws, the listener is not added and the exception goes on.
  // The listener must not be empty.
  void AddStatusListener(ListenerPtr listener);
  // Removes the first registration of the listener; nothing when it has none.
  void RemoveStatusListener(ListenerPtr listener);

  // The pass as a whole.
  void OnSynchronizationStart(bool flag) override;
  void OnSynchronizationWillRestart() override;
  void OnSynchronizationConnectedToServer() override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& error) override;
  void OnSynchronizationCancelled() override;
  void OnInternetConnectionFailure() override;
  void OnInternetTimeoutException() override;
  void OnSyncAnalysisStart() override;
  void OnSyncAnalysisComplete() override;

  // Folder operations.
  void BeforeAnalyzeFolderStructure(FolderPtr folder) override;
  void AfterAnalyzeFolderStructure(FolderPtr folder) override;
  void BeforeSynchronizeFolder(FolderPtr folder) override;
  void AfterSynchronizeFolder(FolderPtr folder) override;
  void BeforeSetSizeFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterSetSizeFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void SetSizeFolderError(FolderPtr folder, ESynchronizationDirection direction,
                          const std::exception& error) override;
  void BeforeCommitFolderSelected(FolderPtr folder) override;
  void AfterCommitFolderSelected(FolderPtr folder) override;
  void CommitFolderSelectedError(FolderPtr folder, const std::exception& error) override;
  void BeforeSetReadOnlyFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterSetReadOnlyFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void SetReadOnlyFolderError(FolderPtr folder, ESynchronizationDirection direction,
                              const std::exception& error) override;
  void BeforeSetTypeFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterSetTypeFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void SetTypeFolderError(FolderPtr folder, ESynchronizationDirection direction,
                          const std::exception& error) override;
  void BeforeSetShareFlagFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterSetShareFlagFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void SetShareFlagFolderError(FolderPtr folder, ESynchronizationDirection direction,
                               const std::exception& error) override;
  void BeforeCreateFolder(FolderPtr parent, FolderPtr folder,
                          ESynchronizationDirection direction) override;
  void AfterCreateFolder(FolderPtr parent, FolderPtr folder,
                         ESynchronizationDirection direction) override;
  void CreateFolderError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction,
                         const std::exception& error) override;
  void BeforeSetNewFolder(FolderPtr parent, FolderPtr folder) override;
  void AfterSetNewFolder(FolderPtr parent, FolderPtr folder) override;
  void SetNewFolderError(FolderPtr parent, FolderPtr folder, const std::exception& error) override;
  void BeforePutFolder(FolderPtr parent, FolderPtr folder,
                       ESynchronizationDirection direction) override;
  void AfterPutFolder(FolderPtr parent, FolderPtr folder,
                      ESynchronizationDirection direction) override;
  void PutFolderError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction,
                      const std::exception& error) override;
  void OnFolderCorrelated(FolderPtr parent, FolderPtr folder) override;
  void BeforeDeleteFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterDeleteFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void DeleteFolderError(FolderPtr folder, ESynchronizationDirection direction,
                         const std::exception& error) override;
  void BeforeRemoveFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterRemoveFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void RemoveFolderError(FolderPtr folder, ESynchronizationDirection direction,
                         const std::exception& error) override;
  void BeforeRenameFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterRenameFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void RenameFolderError(FolderPtr folder, ESynchronizationDirection direction,
                         const std::exception& error) override;
  void BeforeSetLocalContentFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterSetLocalContentFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void SetLocalContentFolderError(FolderPtr folder, ESynchronizationDirection direction,
                                  const std::exception& error) override;
  void BeforeMoveFolder(FolderPtr parent, FolderPtr folder,
                        ESynchronizationDirection direction) override;
  void AfterMoveFolder(FolderPtr parent, FolderPtr folder,
                       ESynchronizationDirection direction) override;
  void MoveFolderError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction,
                       const std::exception& error) override;
  void BeforeMoveFolderBack(FolderPtr parent, FolderPtr folder,
                            ESynchronizationDirection direction) override;
  void AfterMoveFolderBack(FolderPtr parent, FolderPtr folder,
                           ESynchronizationDirection direction) override;
  void MoveFolderBackError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction,
                           const std::exception& error) override;

  // Stores the context and hands it to every listener, first to last; takes
  // no lock (see the class comment). A listener's exception leaves at once.
  void Initialize(ContextPtr context) override;

  // File phases and file operations.
  void BeforeAnalyzeFolderContents(FolderPtr folder) override;
  void AfterAnalyzeFolderContents(FolderPtr folder) override;
  void BeforeFinalizingFolderContentAnalysis(FolderPtr folder) override;
  void AfterFinalizingFolderContentAnalysis(FolderPtr folder) override;
  void BeforeSynchronizeFolderContents(FolderPtr folder) override;
  void AfterSynchronizeFolderContents(FolderPtr folder) override;
  void BeforeUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void UploadFileError(FolderPtr folder, FilePtr file, bool isNew,
                       const std::exception& error) override;
  void BeforeDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void DownloadFileError(FolderPtr folder, FilePtr file, bool isNew,
                         const std::exception& error) override;
  void BeforeRedownloadFile(FolderPtr folder, FilePtr file) override;
  void AfterRedownloadFile(FolderPtr folder, FilePtr file) override;
  void RedownloadFileError(FolderPtr folder, FilePtr file, bool flag,
                           const std::exception& error) override;
  void BeforeSetLocalContentFile(FolderPtr folder, FilePtr file) override;
  void AfterSetLocalContentFile(FolderPtr folder, FilePtr file) override;
  void SetLocalContentFileError(FolderPtr folder, FilePtr file, bool flag,
                                const std::exception& error) override;
  void BeforeDeleteFile(FolderPtr folder, FilePtr file,
                        ESynchronizationDirection direction) override;
  void AfterDeleteFile(FolderPtr folder, FilePtr file,
                       ESynchronizationDirection direction) override;
  void DeleteFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection direction,
                       const std::exception& error) override;
  void BeforeRenameFile(FolderPtr folder, FilePtr file,
                        ESynchronizationDirection direction) override;
  void AfterRenameFile(FolderPtr folder, FilePtr file,
                       ESynchronizationDirection direction) override;
  void RenameFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection direction,
                       const std::exception& error) override;
  void BeforeRemoveLocalFile(FolderPtr folder, FilePtr file) override;
  void AfterRemoveLocalFile(FolderPtr folder, FilePtr file) override;
  void RemoveLocalFileError(FolderPtr folder, FilePtr file, const std::exception& error) override;
  void BeforeLocalFileSetParent(FolderPtr folder, FilePtr file) override;
  void AfterLocalFileSetParent(FolderPtr folder, FilePtr file) override;
  void LocalFileSetParentError(FolderPtr folder, FilePtr file,
                               const std::exception& error) override;
  void BeforeMoveFile(FolderPtr folder, FilePtr file, ESynchronizationDirection direction) override;
  void AfterMoveFile(FolderPtr folder, FilePtr file, ESynchronizationDirection direction) override;
  void MoveFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection direction,
                     const std::exception& error) override;
  void BeforeMoveFileBack(FolderPtr folder, FilePtr file,
                          ESynchronizationDirection direction) override;
  void AfterMoveFileBack(FolderPtr folder, FilePtr file,
                         ESynchronizationDirection direction) override;
  void MoveFileBackError(FolderPtr folder, FilePtr file, ESynchronizationDirection direction,
                         const std::exception& error) override;
  void BeforeSetCapabilitesFile(FolderPtr folder, FilePtr file,
                                ESynchronizationDirection direction) override;
  void AfterSetCapabilitesFile(FolderPtr folder, FilePtr file,
                               ESynchronizationDirection direction) override;
  void SetCapabilitesFileError(FolderPtr folder, FilePtr file, ESynchronizationDirection direction,
                               const std::exception& error) override;
  void OnFileCorrelated(FolderPtr folder, FilePtr file, bool isNew) override;

 private:
  typedef IFileSynchronizationStatusListener Listener;
  typedef boost::function<void(Listener&)> EventCall;

  // Calls the event on every listener under mLock, catching and logging each
  // listener's failure; rethrows OperationAbortedException. signature: the
  // event's text for the log lines.
  void FanOut(const char* signature, const EventCall& call);

  boost::mutex mLock;
  std::vector<ListenerPtr> mListeners;  // guarded by mLock
  ContextPtr mContext;                  // set by Initialize before any other use
};

}  // namespace ZEV
