/*
 * Wires the folder delegate together: it keeps the hierarchies and database given at construction,
 * takes the settings of each pass, and supplies the empty records and move cache that the analysis
 * fills. The status listener and the exception handler are made on demand when none was set, the
 * handler on top of the listener.
 */
#include "foldersync/FolderSynchronizationDelegate.h"

#include <utility>

#include <boost/make_shared.hpp>

#include "filesync/PassServices.h"

namespace ZEV {

FolderSynchronizationDelegate::FolderSynchronizationDelegate(
    boost::shared_ptr<IFolderHierarchy> sourceHierarchy,
    boost::shared_ptr<IFolderHierarchy> destinationHierarchy,
    boost::shared_ptr<IFolderSynchronizationDatabase> database)
    : mSourceHierarchy(std::move(sourceHierarchy)),
      mDestinationHierarchy(std::move(destinationHierarchy)),
      mFolderSynchronizationDatabase(std::move(database)) {}

FolderSynchronizationDelegate::~FolderSynchronizationDelegate() = default;

void FolderSynchronizationDelegate::SetStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  mStatusListener = std::move(listener);
}

void FolderSynchronizationDelegate::SetAbortCheck(
    boost::shared_ptr<IAbortOperationCheck> abortCheck) {
  mAbortCheck = std::move(abortCheck);
}

// Nothing here resets the flag, so it needs setting before each analysis, to false as well; while
// it is true, the analysis may drop pairs from sync.db.
void FolderSynchronizationDelegate::SetServerWentBack(bool wentBack) { mServerWentBack = wentBack; }

void FolderSynchronizationDelegate::SetExceptionHandler(
    boost::shared_ptr<SyncEngineExceptionHandler> handler) {
  mExceptionHandler = std::move(handler);
}

boost::shared_ptr<IFolderSynchronizationDatabase>
FolderSynchronizationDelegate::GetFolderSynchronizationDatabase() {
  return mFolderSynchronizationDatabase;
}

// An override that returns false keeps the child out of the tree before it is merged or decided.
bool FolderSynchronizationDelegate::IsFolderIncluded(FolderPtr /*parent*/) { return true; }

FolderSynchronizationDelegate::FolderPtr FolderSynchronizationDelegate::CreateSynchronizedFolder() {
  return boost::make_shared<SynchronizedFolder>();
}

boost::shared_ptr<FolderSynchronizationDelegate::FolderMoveAnalysisCache>
FolderSynchronizationDelegate::CreateFolderMoveAnalysisCache() {
  return boost::make_shared<FolderMoveAnalysisCache>();
}

boost::shared_ptr<IFileSynchronizationStatusListener>
FolderSynchronizationDelegate::GetFileSynchronizationStatusListener() {
  return ListenerMadeOnFirstUse(mStatusListener);
}

boost::shared_ptr<SyncEngineExceptionHandler> FolderSynchronizationDelegate::GetExceptionHandler() {
  if (!mExceptionHandler) {
    // The handler is bound to the listener of this moment; a listener set later does not replace
    // the one it holds.
    mExceptionHandler =
        boost::make_shared<SyncEngineExceptionHandler>(GetFileSynchronizationStatusListener());
  }
  return mExceptionHandler;
}

void FolderSynchronizationDelegate::CheckAborted() { CheckPassAborted(mAbortCheck.get()); }

FolderSynchronizationDelegate::FolderMoveAnalysisCache::~FolderMoveAnalysisCache() {
  // The server-side map goes first.
  RemoteFolderMap.clear();
  // A record held by both maps loses its last cache reference here and lives on only while the
  // folder tree or another owner holds it.
  LocalFolderMap.clear();
}

std::wstring FolderSynchronizationDelegate::FolderMoveAnalysisCache::GetFolderID(
    const FolderCheckpoint& checkpoint) {
  return checkpoint.GetFolderID();
}

}  // namespace ZEV
