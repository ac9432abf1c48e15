// The operations whose work comes later: each throws
// MethodNotSupportedException until it is built, so that a pass reaching one
// stops instead of skipping the work silently.

#include "filesync/FileSynchronizationDelegate.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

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

bool FileSynchronizationDelegate::DeleteLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::DeleteRemoteFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::SetCapabilitiesLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

}  // namespace ZEV
