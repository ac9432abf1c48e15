#include "foldersync/FolderOperationRows.h"

#include <map>
#include <set>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"

namespace ZEV {

namespace {

// The stored rows of both sides of each folder below `folder` that the server
// still has; below such a folder nothing more is needed, its rows hang on it.
// The tree is walked with a list of folders met: folders swapped on one side
// (a parent moved into its own child) can make a folder appear below itself
// while the pass carries the moves out, and each folder is taken once.
void CollectRowsStillOnServer(IFolderSynchronizationDatabase& database,
                              const SynchronizedFolder& folder,
                              std::vector<FolderInformation>& rows) {
  std::set<const SynchronizedFolder*> met = {&folder};
  std::vector<const SynchronizedFolder*> below = {&folder};
  while (!below.empty()) {
    const SynchronizedFolder* parent = below.back();
    below.pop_back();
    for (const auto& child : parent->Subfolders) {
      if (!child || !met.insert(child.get()).second) {
        continue;
      }
      if (!child->RemoteCheckpoint.FolderExists()) {
        below.push_back(child.get());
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
}

// Removing a row takes every row below it along (the database's triggers).
// Each kept row hangs on itself meanwhile, out of the removal's reach, and is
// then written back as given.
void RemoveRowKeeping(IFolderSynchronizationDatabase& database, const std::wstring& rowID,
                      const std::vector<FolderInformation>& kept) {
  for (FolderInformation row : kept) {
    row.SetParentFolderID(row.GetFolderID());
    database.UpdateFolder(row);
  }
  database.RemoveFolder(rowID);
  for (const FolderInformation& row : kept) {
    database.UpdateFolder(row);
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

namespace {

bool StandsLocally(IFolderHierarchy& localHierarchy, const std::wstring& folderID) {
  try {
    localHierarchy.GetFolderInformationByID(folderID);
    return true;
  } catch (const FileNotFoundException&) {
    return false;
  } catch (const MethodNotSupportedException&) {
    return false;
  }
}

bool FileStandsLocally(IFolderHierarchy& localHierarchy, const std::wstring& fileID) {
  auto* local = dynamic_cast<ILocalFileHierarchy*>(&localHierarchy);
  if (local == nullptr) {
    return false;
  }
  try {
    local->GetFileInformationByID(fileID);
    return true;
  } catch (const FileNotFoundException&) {
    return false;
  }
}

// The pairs of the files recorded below the local row `folderID` that still stand in
// localHierarchy: the user moved them out before the folder went. Subfolders that still stand
// are kept with their files and not searched.
void CollectFilesMovedOut(IFolderSynchronizationDatabase& database,
                          IFolderHierarchy& localHierarchy, const std::wstring& folderID,
                          FilePairRows& pairs) {
  auto* files = dynamic_cast<IFileSynchronizationDatabase*>(&database);
  if (files == nullptr) {
    return;
  }
  std::vector<FileInformation> rows;
  files->GetFilesInFolder(folderID, rows);
  for (const FileInformation& row : rows) {
    std::wstring serverID;
    FileInformation server;
    if (FileStandsLocally(localHierarchy, row.GetFileID()) &&
        files->GetCorrelatedFileID(row, serverID) && !serverID.empty() &&
        files->GetFileInformation(serverID, server)) {
      pairs.emplace_back(row, server);
    }
  }
  std::vector<FolderInformation> children;
  database.GetChildFolders(folderID, children);
  for (const FolderInformation& child : children) {
    if (!StandsLocally(localHierarchy, child.GetFolderID())) {
      CollectFilesMovedOut(database, localHierarchy, child.GetFolderID(), pairs);
    }
  }
}

}  // namespace

void RemoveFormerLocalRow(IFolderSynchronizationDatabase& database,
                          IFolderHierarchy& localHierarchy, const SynchronizedFolder& folder,
                          const std::wstring& newLocalID) {
  if (const FolderInformation* current = folder.LocalCheckpoint.GetCurrentFolder()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Removing local current folder from sync database:" << current);
    database.RemoveFolder(folder.LocalCheckpoint.GetFolderID());
    return;
  }
  const FolderInformation* last = folder.LocalCheckpoint.GetLastFolder();
  if (last == nullptr) {
    return;
  }
  // A subfolder moved out before this folder was removed still stands elsewhere, and its move
  // may not have reached the server yet (a failed call): the removal below would take its rows
  // with it, and the next pass would send it up as a new folder beside the server's own. Its
  // rows are lifted out of both subtrees first and put back under the folder's new local ID.
  std::vector<FolderInformation> children;
  database.GetChildFolders(last->GetFolderID(), children);
  std::vector<FolderInformation> kept;
  for (const FolderInformation& child : children) {
    if (!StandsLocally(localHierarchy, child.GetFolderID())) {
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Keeping the rows of a subfolder moved out of a removed folder:" << &child);
    FolderInformation lifted = child;
    lifted.SetParentFolderID(newLocalID);
    kept.push_back(lifted);
    std::wstring serverID;
    FolderInformation server;
    if (database.GetCorrelatedFolderID(child, serverID) && !serverID.empty() &&
        database.GetFolderInformation(serverID, server)) {
      kept.push_back(server);
    }
  }
  // A file moved out of the folder, or out of a subfolder gone with it, loses its pair with the
  // removal too, and a pass cut short before the file's move reached the server would leave it
  // to go up as new beside the server's copy, which comes back with the folder. The pair is
  // written again under the folder's new pair, where the next pass's analysis meets both halves
  // of the move.
  FilePairRows movedOut;
  const bool onServer = folder.RemoteCheckpoint.FolderExists() ||
                        folder.RemoteCheckpoint.GetLastFolder() != nullptr;
  if (onServer) {
    CollectFilesMovedOut(database, localHierarchy, last->GetFolderID(), movedOut);
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Removing local last folder from sync database:" << last);
  RemoveRowKeeping(database, last->GetFolderID(), kept);
  if (onServer) {
    WriteFilePairs(database, movedOut, newLocalID, folder.RemoteCheckpoint.GetFolderID());
  }
}

void RemoveGoneServerRow(IFolderSynchronizationDatabase& database, const std::wstring& goneID,
                         const SynchronizedFolder& folder) {
  std::vector<FolderInformation> kept;
  CollectRowsStillOnServer(database, folder, kept);
  DatabaseTransaction transaction(&database);
  for (const FolderInformation& row : kept) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Keeping the row of a folder the server still has:" << &row);
  }
  RemoveRowKeeping(database, goneID, kept);
  transaction.Commit();
}

FilePairRows ReadFilePairs(IFolderSynchronizationDatabase& database, const std::wstring& localID,
                           const std::wstring& serverID) {
  FilePairRows pairs;
  auto* files = dynamic_cast<IFileSynchronizationDatabase*>(&database);
  if (files == nullptr) {
    return pairs;
  }
  std::vector<FileInformation> local;
  std::vector<FileInformation> server;
  DatabaseTransaction transaction(files);
  files->GetFilesInFolder(localID, local);
  files->GetFilesInFolder(serverID, server);
  transaction.Commit();
  std::map<std::wstring, const FileInformation*> serverByID;
  for (const FileInformation& row : server) {
    serverByID[row.GetFileID()] = &row;
  }
  for (const FileInformation& row : local) {
    std::wstring correlatedID;
    if (!files->GetCorrelatedFileID(row, correlatedID)) {
      continue;
    }
    const auto found = serverByID.find(correlatedID);
    if (found != serverByID.end()) {
      pairs.emplace_back(row, *found->second);
    }
  }
  return pairs;
}

void WriteFilePairs(IFolderSynchronizationDatabase& database, const FilePairRows& pairs,
                    const std::wstring& localID, const std::wstring& serverID) {
  auto* files = dynamic_cast<IFileSynchronizationDatabase*>(&database);
  if (files == nullptr || pairs.empty()) {
    return;
  }
  DatabaseTransaction transaction(files);
  for (auto [local, server] : pairs) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Keeping the pair of a file under the folder's new pair:" << &local);
    local.SetFolderID(localID);
    server.SetFolderID(serverID);
    files->CorrelateFiles(local, server);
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
