/*
 * Turns a folder path into one of three short codes for the file manager. Each query resolves the
 * path to a local record first, then opens a sync.db transaction, follows the correlated folder ID
 * to the stored server record and derives the code from it. GetFolderType and GetFolderShareType
 * do that lookup through Counterpart, while GetFolderOwner does it in two separate steps to log
 * each failure. The result is written to the out-parameter only after the commit.
 */
#include "serverapi/localview/FolderSyncInfo.h"

#include <vector>

#include "filesync/IFileSynchronizationDelegate.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"

namespace ZEV {

namespace {

// The counterpart of a local record: its last synchronised server state, or the defaults
// when the folder has no correlation or no server row. `found` tells which.
FolderInformation Counterpart(IFileSynchronizationDatabase& database,
                              const FolderInformation& local, bool* found = nullptr) {
  std::wstring id;
  FolderInformation server;
  const bool correlated = database.GetCorrelatedFolderID(local, id);
  // The row is looked up only when a correlated ID was obtained, so both steps must succeed for
  // `found` to become true.
  const bool hasRow = correlated && database.GetFolderInformation(id, server);
  if (found != nullptr) {
    *found = hasRow;
  }
  return server;
}

}  // namespace

// An empty session is enough here, because the queries use only the context's local folders and
// the file delegate's database.
FolderSyncInfo::FolderSyncInfo()
    : context_(
          new ServerSynchronizationContext(boost::shared_ptr<ISynchronizationContextSession>())) {}

FolderSyncInfo::FolderSyncInfo(boost::shared_ptr<IFileSynchronizationContext> context)
    : context_(std::move(context)) {}

FolderSyncInfo::~FolderSyncInfo() = default;

// The server record is judged before the local one: a shared folder is reported as shared or
// read-only received even if its local record is marked as local content. Local content counts
// only for a folder that is not shared, and what remains is private.
void FolderSyncInfo::GetFolderType(std::wstring path, short* out) {
  const FolderInformation local = context_->GetLocalFolders()->GetFolderInformationForPath(path);
  const boost::shared_ptr<IFileSynchronizationDatabase> database =
      context_->GetFileSynchronizationDelegate()->GetFileSynchronizationDatabase();
  // The transaction borrows the raw pointer. `database` is declared first and therefore destroyed
  // last, so it outlives the transaction also when an exception unwinds the method.
  DatabaseTransaction transaction(database.get());
  const FolderInformation server = Counterpart(*database, local);
  // Committing before the assignment to *out keeps the caller's value unchanged if a lookup or the
  // commit throws.
  transaction.Commit();

  ZEVFolderType type = ZEVPrivateFolder;
  if (server.GetFolderType() == FolderInformation::Shared) {
    type = server.IsReadOnly() ? ZEVReadOnlyReceivedFolder : ZEVSharedRootFolder;
  } else if (local.IsLocalContent()) {
    type = ZEVLocalContent;
  }
  *out = static_cast<short>(type);
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
               L"GetFolderType returning " << ZEVFolderTypeStr(type) << L" for " << path);
}

// Looks for a top-level shared ancestor first and reads the folder's own shared flag only when
// there is none, so sharing inherited from above wins over whatever the folder itself records.
void FolderSyncInfo::GetFolderShareType(std::wstring path, short* out) {
  const boost::shared_ptr<ILocalFileHierarchy> localFolders = context_->GetLocalFolders();
  const FolderInformation local = localFolders->GetFolderInformationForPath(path);
  std::vector<FolderInformation> chain;
  localFolders->GetPathToFolder(local, chain);
  const boost::shared_ptr<IFileSynchronizationDatabase> database =
      context_->GetFileSynchronizationDelegate()->GetFileSynchronizationDatabase();
  DatabaseTransaction transaction(database.get());

  // From the parent upwards, never the workspace root (index 0) nor the folder itself; an
  // ancestor without a counterpart ends the scan.
  bool sharedAbove = false;
  // For a chain of root, A, B and C the size is 4, so the scan visits index 2 (B) and then 1 (A).
  // With fewer than three entries there is nothing between root and folder: i starts at 0 and the
  // body never runs. The size test also keeps the unsigned subtraction from wrapping round.
  for (std::size_t i = chain.size() >= 3 ? chain.size() - 2 : 0; i >= 1 && !sharedAbove; --i) {
    bool found = false;
    const FolderInformation ancestor = Counterpart(*database, chain[i], &found);
    if (!found) {
      break;
    }
    sharedAbove = ancestor.GetSharedFlag() == FolderInformation::TopLevelShared;
  }

  // This starting value is the final answer when an ancestor is shared; otherwise every branch of
  // the switch assigns its own.
  ZEVFolderShareType shareType = ZEVParentFolderShared;
  if (!sharedAbove) {
    switch (Counterpart(*database, local).GetSharedFlag()) {
      case FolderInformation::ParentShared:
        shareType = ZEVParentFolderShared;
        break;
      case FolderInformation::TopLevelShared:
        shareType = ZEVTopLevelFolderShared;
        break;
      case FolderInformation::ChildShared:
        shareType = ZEVChildFolderShared;
        break;
      // A folder without a counterpart also ends up here, since its default record is not shared.
      default:
        shareType = ZEVNoFolderShared;
        break;
    }
  }
  transaction.Commit();
  *out = static_cast<short>(shareType);
  ZEVLOG_WRITE(
      ZEVLOG::kVerbose, ZEVLOG::kFile,
      L"GetFolderShareType returning " << ZEVFolderShareTypeStr(shareType) << L" for " << path);
}

// A failed lookup is logged but does not end the method: the comparison goes on with the default
// record, so the caller still gets an answer. Only exceptions leave *out unwritten.
void FolderSyncInfo::GetFolderOwner(std::wstring path, short* out) {
  const boost::shared_ptr<ILocalFileHierarchy> localFolders = context_->GetLocalFolders();
  const FolderInformation local = localFolders->GetFolderInformationForPath(path);
  // Resolved only so that a broken ancestor chain fails here as in the other queries.
  std::vector<FolderInformation> chain;
  localFolders->GetPathToFolder(local, chain);
  const boost::shared_ptr<IFileSynchronizationDatabase> database =
      context_->GetFileSynchronizationDelegate()->GetFileSynchronizationDatabase();
  DatabaseTransaction transaction(database.get());

  std::wstring id;
  if (!database->GetCorrelatedFolderID(local, id)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not get correlated folder id for folder inside GetFolderOwner call.");
  }
  FolderInformation server;
  if (!database->GetFolderInformation(id, server)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not get folder information inside GetFolderOwner call.");
  }
  // Ownership is plain text equality of two workspace IDs. The fallback "0" stands in when the
  // preference has no value, so the folder then counts as owned only if its record names workspace
  // "0".
  const ZEVFolderOwnerType owner =
      server.GetOwningWorkspace() ==
              IPreferences::Instance()->GetStringSetting(WS::kWsWorkspaceID, L"0")
          ? ZEVFolderOwner
          : ZEVFolderNotOwner;
  transaction.Commit();
  *out = static_cast<short>(owner);
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
               L"GetFolderOwner returning " << ZEVFolderOwnerTypeStr(owner) << L" for " << path);
}

}  // namespace ZEV
