#pragma once

#include <atomic>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEV {

class IAppSystemArea;
class ICrossThreadMarshaller;
class SyncErrorHandlingStrategy;

// What the status item and its menu show about synchronisation. It feeds the
// error-handling strategy (strict when the preference "StrictErrorHandling"
// is true, else relaxed) with every pass's events and answers the status
// queries from it; tells the status area when a pass starts working and when
// it ends; records the end of the last pass in "LastSyncedAt" (not after a
// lost connection); and collects, per pass, the local paths that the
// over-limit notices and the recently-changed list show. Each list holds a
// path once, newest first, and is emptied when the next pass starts.
//
// Thread contract: events arrive on the synchronisation thread while the
// event broadcaster holds its lock; the listener never calls back into the
// broadcaster and never waits for the main thread. The status area is called
// only on the main thread, through this listener's marshaller (made with the
// listener, so it uses the main loop current then); calls still queued when
// the listener goes are dropped. mMutex guards the path lists; it is never
// held while calling the strategy, the preferences or the marshaller. The
// queries may be called on any thread.
class SystemTraySynchronizationListener : public IFileSynchronizationStatusListener {
 public:
  typedef std::list<std::wstring> PathList;

  // Reads "StrictErrorHandling" (default false) once to choose the strategy.
  explicit SystemTraySynchronizationListener(boost::shared_ptr<IAppSystemArea> area);
  ~SystemTraySynchronizationListener() override;
  SystemTraySynchronizationListener(const SystemTraySynchronizationListener&) = delete;
  SystemTraySynchronizationListener& operator=(const SystemTraySynchronizationListener&) = delete;

  void Initialize(ContextPtr context) override;

  // The pass as a whole.
  void OnSynchronizationStart(bool syncRequested) override;
  void OnSynchronizationConnectedToServer() override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& error) override;
  void OnSynchronizationCancelled() override;
  void OnInternetConnectionFailure() override;
  void OnInternetTimeoutException() override;
  void OnSyncAnalysisComplete() override {}

  // Folder operations: the first of a pass starts the activity.
  void BeforeSetSizeFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeSetReadOnlyFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeSetTypeFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeSetShareFlagFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeCreateFolder(FolderPtr, FolderPtr, ESynchronizationDirection) override;
  void CreateFolderError(FolderPtr parent, FolderPtr folder, ESynchronizationDirection,
                         const std::exception& error) override;
  void BeforeSetNewFolder(FolderPtr, FolderPtr) override;
  void BeforePutFolder(FolderPtr, FolderPtr, ESynchronizationDirection) override;
  void BeforeDeleteFolder(FolderPtr, ESynchronizationDirection) override;
  void DeleteFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) override;
  void BeforeRemoveFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeRenameFolder(FolderPtr, ESynchronizationDirection) override;
  void RenameFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) override;
  void BeforeSetLocalContentFolder(FolderPtr, ESynchronizationDirection) override;
  void BeforeMoveFolder(FolderPtr, FolderPtr, ESynchronizationDirection) override;
  void MoveFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                       const std::exception&) override;
  void BeforeMoveFolderBack(FolderPtr, FolderPtr, ESynchronizationDirection) override;

  // File operations.
  void BeforeUploadFile(FolderPtr, FilePtr, bool) override;
  void UploadFileError(FolderPtr folder, FilePtr file, bool isNew,
                       const std::exception& error) override;
  void BeforeDownloadFile(FolderPtr, FilePtr, bool) override;
  void AfterDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void DownloadFileError(FolderPtr folder, FilePtr file, bool isNew,
                         const std::exception& error) override;
  void BeforeRedownloadFile(FolderPtr, FilePtr) override;
  void BeforeSetLocalContentFile(FolderPtr, FilePtr) override;
  void BeforeDeleteFile(FolderPtr, FilePtr, ESynchronizationDirection) override;
  void DeleteFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                       const std::exception&) override;
  void BeforeRenameFile(FolderPtr, FilePtr, ESynchronizationDirection) override;
  void RenameFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                       const std::exception&) override;
  void BeforeRemoveLocalFile(FolderPtr, FilePtr) override;
  void BeforeLocalFileSetParent(FolderPtr, FilePtr) override;
  void BeforeMoveFile(FolderPtr, FilePtr, ESynchronizationDirection) override;
  void MoveFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                     const std::exception&) override;
  void BeforeMoveFileBack(FolderPtr, FilePtr, ESynchronizationDirection) override;
  void BeforeSetCapabilitesFile(FolderPtr, FilePtr, ESynchronizationDirection) override;

  // The lists of the current (or last) pass, each a copy.
  PathList GetChangedFileList();
  PathList GetUploadFileSizeExceededErrorPaths();
  PathList GetDownloadAccessDeniedFilePaths();
  PathList GetUploadFolderFileLimitErrorPaths();
  PathList GetUploadFileSizeZeroErrorPaths();
  PathList GetUploadFolderFolderLimitErrorPaths();
  // Passes in a row that ended with zero-byte files listed.
  int GetUploadFileSizeZeroSyncCycleCount() const { return mUploadFileSizeZeroSyncCycleCount; }

  // The strategy's answers.
  bool IsSyncing() const;
  bool IsSynched() const;
  int GetConnectionRetries() const;
  int GetTimeoutRetries() const;
  bool IsNetworkAvailable() const;
  bool IsNetworkTimeout() const;

 private:
  // Starts the activity at the first operation of a pass.
  void SpinIcon();
  void SetLastSyncedTime();
  void SetFileSizeZeroCount();
  void PostStarted();
  void PostComplete();
  // The end of a pass: the time (unless the connection was lost), the
  // zero-byte count and the status area.
  void PassEnded(bool writeTime);

  std::wstring LocalPath(const FilePtr& file);
  std::wstring LocalPath(const FolderPtr& folder);
  // Puts the path at the front of the list, removing an equal one; nothing
  // for an empty path.
  void AddToFront(PathList& list, const std::wstring& path);
  PathList Copy(const PathList& list);

  boost::shared_ptr<IAppSystemArea> mSystemArea;
  boost::shared_ptr<ICrossThreadMarshaller> mMarshaller;
  PathList mChangedFileList;                    // guarded by mMutex
  PathList mUploadFileSizeExceededErrorPaths;   // guarded by mMutex
  PathList mUploadFolderFileLimitErrorPaths;    // guarded by mMutex
  PathList mUploadFolderFolderLimitErrorPaths;  // guarded by mMutex
  PathList mUploadFileSizeZeroErrorPaths;       // guarded by mMutex; nothing fills it
  PathList mDownloadAccessDeniedFilePaths;      // guarded by mMutex
  ContextPtr mContext;  // set and read under the broadcaster's lock
  boost::shared_ptr<SyncErrorHandlingStrategy> mErrorHandlingStrategy;
  std::atomic<int> mUploadFileSizeZeroSyncCycleCount{0};  // written under mMutex
  boost::mutex mMutex;
};

}  // namespace ZEV
