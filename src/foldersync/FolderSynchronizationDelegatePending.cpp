// The operations whose work comes later: each throws
// MethodNotSupportedException until it is built, so that a pass reaching one
// stops instead of skipping the work silently.

#include "foldersync/FolderSynchronizationDelegate.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

// Gives these folder-phase members bodies that do nothing but throw through ZEV_THROW with the
// kSyncEngine log category. No body reads its arguments, so the path, the folder records and their
// success flags stay as the caller left them. Control leaves by the exception and no bool comes
// back, so a caller that gathers results with && has nothing to gather and its later steps do not
// run unless it catches.
bool FolderSynchronizationDelegate::SynchronizeFolderChanges(FolderPath& /*path*/,
                                                             std::uint64_t /*parentActions*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::SynchronizeFolderDeletes(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::SynchronizeFolderSelectCommits(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

// With a void return there is no result to carry a failure, so the exception is what tells the
// caller that finalizing did not happen.
void FolderSynchronizationDelegate::FinalizeSynchronization(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::ProcessFolderMetadataChanges(FolderPtr /*folder*/,
                                                                 FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

void FolderSynchronizationDelegate::FinalizeSync(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

// A guard has no harmless answer to give here: true would let a delete go ahead unchecked, and
// false would read as a refusal caused by pending work. Throwing gives neither.
bool FolderSynchronizationDelegate::CanDeleteFolder(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::CanRemoveFolder(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::CanCommitFolderSelected(FolderPtr& /*folder*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::CanMakeFolderSyncable(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

// Returning true here would report a remote step as completed although nothing was recorded for
// the folder.
bool FolderSynchronizationDelegate::OnRemoteExecutionComplete(FolderPath& /*path*/,
                                                              FolderPtr /*folder*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::ExecuteFolderDeletes(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::ExecuteFolderRemovals(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::ExecuteFolderCoersionToSelectiveSyncs(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

bool FolderSynchronizationDelegate::ExecuteFolderSyncables(FolderPath& /*path*/) {
  ZEV_THROW(ZEVLOG::kSyncEngine, MethodNotSupportedException());
}

}  // namespace ZEV
