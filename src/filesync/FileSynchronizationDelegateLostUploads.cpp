// Transfers whose record a pass lost. An upload: the server made the file, the
// process ended before sync.db paired it with the local one. When the file
// still has its name and folder, the analysis meets both halves under one name
// and the conflict handler pairs them by content; a file moved or renamed
// meanwhile only meets its server half through the universal ID the upload
// gave it. A download over a local copy gone (deleted here, changed there):
// the server's file still names the deleted copy, and the file the download
// put at its name meets it only by name and bytes.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filesync/FileSynchronizationDelegate.h"
#include "foundation/Log.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

using ZEV::operator<<;

namespace {

typedef FileSynchronizationDelegate::FilePtr FilePtr;
typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;

struct NewOnServer {
  FilePtr record;
  FolderPtr folder;
};

// The records the analysis scheduled whose local file goes up as a new one
// (new here, or kept here while the server's copy it was paired with is
// gone), and those that know a file new on the server only.
void CollectUnpairedFiles(const FolderPtr& folder,
                          std::unordered_set<const SynchronizedFolder*>& seen,
                          std::vector<FilePtr>& local, std::vector<NewOnServer>& server) {
  if (!folder || !seen.insert(folder.get()).second) {
    return;
  }
  for (const FilePtr& record : folder->Files) {
    if (record->Remote.GetCurrentFile() == nullptr) {
      if (record->Local.GetCurrentFile() != nullptr &&
          (record->SyncActions & FSA_UploadNewFile) != 0) {
        local.push_back(record);
      }
    } else if (record->Remote.IsNew() && record->Local.GetCurrentFile() == nullptr &&
               record->Local.GetLastFile() == nullptr) {
      server.push_back({record, folder});
    }
  }
  for (const FolderPtr& subfolder : folder->Subfolders) {
    CollectUnpairedFiles(subfolder, seen, local, server);
  }
}

// Maps the universal IDs of the files to them; an ID that two files hold
// maps to null, as it pairs neither.
template <class Item, class File>
std::unordered_map<std::wstring, const Item*> ByUnivID(const std::vector<Item>& items,
                                                       const File& fileOf) {
  std::unordered_map<std::wstring, const Item*> map;
  for (const Item& item : items) {
    std::wstring univID = fileOf(item).GetFileUnivID();
    if (univID.empty()) {
      continue;
    }
    const auto placed = map.emplace(std::move(univID), &item);
    if (!placed.second && placed.first->second != &item) {
      placed.first->second = nullptr;
    }
  }
  return map;
}

}  // namespace

void FileSynchronizationDelegate::RecordLostPair(const FileInformation& localLast,
                                                 const FileInformation& server) {
  mFileSynchronizationDatabase->CorrelateFiles(localLast, server);
  // No transfer comes to resume a job the lost pass left of the local file.
  if (mTransferStrategy) {
    mTransferStrategy->ForgetTransfer(localLast.GetFileID());
  }
}

bool FileSynchronizationDelegate::PairLostUploads(const FolderPtr& root) {
  std::unordered_set<const SynchronizedFolder*> seen;
  std::vector<FilePtr> goingUp;
  std::vector<NewOnServer> newOnServer;
  CollectUnpairedFiles(root, seen, goingUp, newOnServer);
  // A first download or a first upload has files on one side only, and pays
  // no more than the walk above.
  if (goingUp.empty() || newOnServer.empty()) {
    return false;
  }
  // A file moved here stands in the Files of both its folders.
  std::unordered_set<const SynchronizedFile*> listed;
  std::vector<FilePtr> local;
  for (const FilePtr& record : goingUp) {
    if (!record->IsLocalContent() && listed.insert(record.get()).second) {
      local.push_back(record);
    }
  }
  const auto localByUnivID =
      ByUnivID(local, [](const FilePtr& record) { return *record->Local.GetCurrentFile(); });
  const auto serverByUnivID = ByUnivID(
      newOnServer, [](const NewOnServer& item) { return *item.record->Remote.GetCurrentFile(); });

  bool paired = false;
  for (const auto& onServer : serverByUnivID) {
    const auto found = localByUnivID.find(onServer.first);
    if (onServer.second == nullptr || found == localByUnivID.end() || found->second == nullptr) {
      continue;
    }
    const NewOnServer& candidate = *onServer.second;
    const FileInformation& server = *candidate.record->Remote.GetCurrentFile();
    const SynchronizedFile& record = **found->second;
    const FileInformation& local = *record.Local.GetCurrentFile();
    const FolderInformation* localFolder = candidate.folder->LocalCheckpoint.GetLastFolder();
    if (localFolder == nullptr || candidate.folder->RemoteCheckpoint.GetLastFolder() == nullptr ||
        !candidate.folder->LocalCheckpoint.IsSelectedForSync()) {
      continue;
    }
    try {
      // The local file is unpaired, or paired with the server file that is
      // gone (it goes up again: the upload lost was that one).
      std::wstring correlatedID;
      if (mFileSynchronizationDatabase->GetCorrelatedFileID(server, correlatedID)) {
        continue;
      }
      if (mFileSynchronizationDatabase->GetCorrelatedFileID(local, correlatedID)) {
        const FileInformation* gone = record.Remote.GetLastFile();
        if (gone == nullptr || gone->GetFileID() != correlatedID) {
          continue;
        }
      }
      // Only the same bytes pair. The universal ID tells the file, not whose
      // bytes the server holds: another computer that downloaded the file
      // carries its ID too and may have sent its own edit up as a new file,
      // which a pair would take for the version last synchronised here and
      // overwrite. Other bytes go their separate ways (a copy, nothing lost).
      if (!HaveSameContent(local, server)) {
        continue;
      }
      // The local half as the upload left it: at the server's place, under
      // the server's name.
      FileInformation localLast = local;
      localLast.SetFolderID(localFolder->GetFolderID());
      localLast.SetFileName(server.GetFileName());
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"The server made this file from an upload whose record was lost; pairing it "
                   L"with the local file of its universal ID:"
                       << &server << &local);
      RecordLostPair(localLast, server);
      paired = true;
    } catch (const std::exception& e) {
      // The two go their separate ways, as they would without the pairing.
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                   L"Could not pair a server file with the local file of its universal ID: "
                       << e << &server);
    }
  }
  return paired;
}

namespace {

// A record whose local file the analysis sends up as new, standing in `folder` (a file moved
// here is listed under its old folder too).
bool GoesUpAsNewFrom(const SynchronizedFile& record, const FolderInformation& localFolder) {
  const FileInformation* local = record.Local.GetCurrentFile();
  return record.Remote.GetCurrentFile() == nullptr && local != nullptr &&
         (record.SyncActions & FSA_UploadNewFile) != 0 && !record.IsLocalContent() &&
         local->GetFolderID() == localFolder.GetFolderID();
}

// A record of a server file in `folder` whose local copy is gone.
bool LocalCopyGone(const SynchronizedFile& record, const FolderInformation& serverFolder) {
  const FileInformation* server = record.Remote.GetCurrentFile();
  return server != nullptr && record.Local.GetCurrentFile() == nullptr &&
         record.Local.GetLastFile() != nullptr && !record.IsLocalContent() &&
         server->GetFolderID() == serverFolder.GetFolderID();
}

}  // namespace

bool FileSynchronizationDelegate::PairLostRestores(const FolderPtr& root) {
  bool paired = false;
  std::unordered_set<const SynchronizedFolder*> seen;
  std::vector<FolderPtr> folders{root};
  while (!folders.empty()) {
    const FolderPtr folder = folders.back();
    folders.pop_back();
    if (!folder || !seen.insert(folder.get()).second) {
      continue;
    }
    folders.insert(folders.end(), folder->Subfolders.begin(), folder->Subfolders.end());
    const FolderInformation* localFolder = folder->LocalCheckpoint.GetCurrentFolder();
    const FolderInformation* serverFolder = folder->RemoteCheckpoint.GetCurrentFolder();
    if (localFolder == nullptr || serverFolder == nullptr ||
        !folder->LocalCheckpoint.IsSelectedForSync() ||
        std::none_of(folder->Files.begin(), folder->Files.end(), [&](const FilePtr& record) {
          return LocalCopyGone(*record, *serverFolder);
        })) {
      continue;
    }
    // A name two new local files hold pairs neither.
    std::unordered_map<std::wstring, const SynchronizedFile*> goingUp;
    for (const FilePtr& record : folder->Files) {
      if (GoesUpAsNewFrom(*record, *localFolder)) {
        const auto placed =
            goingUp.emplace(record->Local.GetCurrentFile()->GetFileName(), record.get());
        if (!placed.second && placed.first->second != record.get()) {
          placed.first->second = nullptr;
        }
      }
    }
    for (const FilePtr& record : folder->Files) {
      if (!LocalCopyGone(*record, *serverFolder)) {
        continue;
      }
      const FileInformation& server = *record->Remote.GetCurrentFile();
      const auto found = goingUp.find(server.GetFileName());
      if (found == goingUp.end() || found->second == nullptr) {
        continue;
      }
      const FileInformation& local = *found->second->Local.GetCurrentFile();
      try {
        // A local file paired already (by PairLostUploads, say) keeps its pair.
        std::wstring correlatedID;
        if (mFileSynchronizationDatabase->GetCorrelatedFileID(local, correlatedID) ||
            !HaveSameContent(local, server)) {
          continue;  // otherwise the walk decides between the two as ever
        }
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                     L"The disk holds this server file at its name, its local copy's record "
                     L"gone; pairing the two:"
                         << &server << &local);
        // The pair of the copy gone goes with it (CorrelateFiles drops a former partner).
        RecordLostPair(local, server);
        found->second = nullptr;
        paired = true;
      } catch (const std::exception& e) {
        // The two go their separate ways, as they would without the pairing.
        ZEVLOG_WRITE(
            ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
            L"Could not pair a server file with the local file at its name: " << e << &server);
      }
    }
  }
  return paired;
}

}  // namespace ZEV
