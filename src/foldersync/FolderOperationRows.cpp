#include "foldersync/FolderOperationRows.h"

#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

// The stored rows of both sides of each folder below `folder` that the server
// still has; below such a folder nothing more is needed, its rows hang on it.
void CollectRowsStillOnServer(IFolderSynchronizationDatabase& database,
                              const SynchronizedFolder& folder,
                              std::vector<FolderInformation>& rows) {
  for (const auto& child : folder.Subfolders) {
    if (!child) {
      continue;
    }
    if (!child->RemoteCheckpoint.FolderExists()) {
      CollectRowsStillOnServer(database, *child, rows);
      continue;
    }
    for (const FolderCheckpoint* side : {&child->LocalCheckpoint, &child->RemoteCheckpoint}) {
      FolderInformation row;
      const FolderInformation* last = side->GetLastFolder();
      if (last != nullptr && database.GetFolderInformation(last->GetFolderID(), row)) {
        rows.push_back(row);
      }
    }
  }
}

}  // namespace

void CorrelateLastStates(IFolderSynchronizationDatabase& database,
                         const SynchronizedFolder& folder) {
  const FolderInformation* local = folder.LocalCheckpoint.GetLastFolder();
  const FolderInformation* server = folder.RemoteCheckpoint.GetLastFolder();
  if (local == nullptr || server == nullptr) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"A folder pair needs both last states to be recorded:" << folder.LogInfo());
    ZEV_THROW(ZEVLOG::kSyncEngine, ApplicationException());
  }
  database.CorrelateFolders(*local, *server);
}

void RemoveFormerLocalRow(IFolderSynchronizationDatabase& database,
                          const SynchronizedFolder& folder) {
  if (const FolderInformation* current = folder.LocalCheckpoint.GetCurrentFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Removing local current folder from sync database:" << current);
    database.RemoveFolder(folder.LocalCheckpoint.GetFolderID());
  } else if (const FolderInformation* last = folder.LocalCheckpoint.GetLastFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Removing local last folder from sync database:" << last);
    database.RemoveFolder(last->GetFolderID());
  }
}

void RemoveGoneServerRow(IFolderSynchronizationDatabase& database, const std::wstring& goneID,
                         const SynchronizedFolder& folder) {
  std::vector<FolderInformation> kept;
  CollectRowsStillOnServer(database, folder, kept);
  DatabaseTransaction transaction(&database);
  // The removal takes every row under a removed one: a kept row hangs on
  // itself meanwhile, out of its reach, and then goes back where it was.
  for (FolderInformation row : kept) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Keeping the row of a folder the server still has:" << &row);
    row.SetParentFolderID(row.GetFolderID());
    database.UpdateFolder(row);
  }
  database.RemoveFolder(goneID);
  for (const FolderInformation& row : kept) {
    database.UpdateFolder(row);
  }
  transaction.Commit();
}

void RemoveLastRows(IFolderSynchronizationDatabase& database, const SynchronizedFolder& folder) {
  if (const FolderInformation* local = folder.LocalCheckpoint.GetLastFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Removing local last folder from sync database:" << local);
    database.RemoveFolder(local->GetFolderID());
  }
  if (const FolderInformation* server = folder.RemoteCheckpoint.GetLastFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Removing remote last folder from sync database:" << server);
    database.RemoveFolder(server->GetFolderID());
  }
}

}  // namespace ZEV
