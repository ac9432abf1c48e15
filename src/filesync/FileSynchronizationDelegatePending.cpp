// The operations whose work comes later: each throws
// MethodNotSupportedException until it is built, so that a pass reaching one
// stops instead of skipping the work silently.

#include "filesync/FileSynchronizationDelegate.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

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

bool FileSynchronizationDelegate::MoveLocalFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FileSynchronizationDelegate::MoveRemoteFile(FolderPath& /*path*/, FilePtr /*file*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

}  // namespace ZEV
