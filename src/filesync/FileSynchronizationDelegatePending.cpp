// The operations whose work comes later: each throws
// MethodNotSupportedException until it is built, so that a pass reaching one
// stops instead of skipping the work silently.

#include "filesync/FileSynchronizationDelegate.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

void FileSynchronizationDelegate::AnalyzeFiles(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

void FileSynchronizationDelegate::AnalyzeFolderContents(
    FolderPath& /*path*/, boost::shared_ptr<FileMoveAnalysisCache> /*cache*/,
    bool /*parentMovedLocally*/, bool /*parentMovedRemotely*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

void FileSynchronizationDelegate::FinalizeAnalysis(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::HandleConflictingNewFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::HandleConflictingModifiedFile(FolderPath& /*path*/,
                                                                FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::RemoveLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::SetLocalFileParent(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::SetFileLocalContent(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::MoveLocalFileBack(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::MoveLocalContent(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::SetLocalFileSyncable(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::DeleteLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::DeleteRemoteFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::MoveLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::MoveRemoteFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::SetCapabilitiesLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

FileSynchronizationDelegate::FilePtr
FileSynchronizationDelegate::FileMoveAnalysisCache::AnalyzePotentialMove(
    FilePtr /*file*/, bool /*parentMovedLocally*/, bool /*parentMovedRemotely*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

}  // namespace ZEV
