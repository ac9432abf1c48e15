#include "foldersync/FolderOperationRows.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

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
