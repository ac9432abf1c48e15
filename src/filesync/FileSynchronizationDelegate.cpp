#include "filesync/FileSynchronizationDelegate.h"

#include <utility>

#include <boost/make_shared.hpp>

#include "filesync/PassServices.h"

namespace ZEV {

FileSynchronizationDelegate::FileSynchronizationDelegate(
    boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
    boost::shared_ptr<IFileHierarchy> serverHierarchy,
    boost::shared_ptr<IFileSynchronizationDatabase> database,
    boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
    boost::shared_ptr<IFileTransferStrategy> transferStrategy)
    : mLocalHierarchy(std::move(localHierarchy)),
      mServerHierarchy(std::move(serverHierarchy)),
      mFolderDelegate(std::move(folderDelegate)),
      mTransferStrategy(std::move(transferStrategy)),
      mFileSynchronizationDatabase(std::move(database)) {}

FileSynchronizationDelegate::~FileSynchronizationDelegate() = default;

void FileSynchronizationDelegate::SetStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  mStatusListener = listener;
  GetExceptionHandler()->SetStatusListener(std::move(listener));
}

void FileSynchronizationDelegate::SetAbortCheck(
    boost::shared_ptr<IAbortOperationCheck> abortCheck) {
  mAbortCheck = std::move(abortCheck);
}

void FileSynchronizationDelegate::SetServerWentBack(bool wentBack) { mServerWentBack = wentBack; }

void FileSynchronizationDelegate::SetExceptionHandler(
    boost::shared_ptr<SyncEngineExceptionHandler> handler) {
  mExceptionHandler = std::move(handler);
}

boost::shared_ptr<IFileSynchronizationDatabase>
FileSynchronizationDelegate::GetFileSynchronizationDatabase() {
  return mFileSynchronizationDatabase;
}

boost::shared_ptr<IFileSynchronizationStatusListener>
FileSynchronizationDelegate::GetFileSynchronizationStatusListener() {
  return ListenerMadeOnFirstUse(mStatusListener);
}

boost::shared_ptr<SyncEngineExceptionHandler> FileSynchronizationDelegate::GetExceptionHandler() {
  if (!mExceptionHandler) {
    mExceptionHandler =
        boost::make_shared<SyncEngineExceptionHandler>(GetFileSynchronizationStatusListener());
  }
  return mExceptionHandler;
}

void FileSynchronizationDelegate::CheckAborted() { CheckPassAborted(mAbortCheck.get()); }

FileSynchronizationDelegate::FileMoveAnalysisCache::~FileMoveAnalysisCache() {
  // The server-side map goes first.
  RemoteFileMap.clear();
  LocalFileMap.clear();
}

}  // namespace ZEV
