// The execution walk: every record of every folder's Files, its actions
// decided afresh and its handlers run in one fixed order.

#include <algorithm>

#include <boost/optional.hpp>

#include "filesync/FileSynchronizationDelegate.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "localdb/BatchedCommits.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/FolderSynchronizationAction.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

namespace {

typedef bool (FileSynchronizationDelegate::*Handler)(FolderPath&,
                                                     FileSynchronizationDelegate::FilePtr);

const std::uint64_t kFolderBeingDeleted = FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder;

bool FolderNotBecomingSyncable(const SynchronizedFolder& folder) {
  return (folder.SyncActions & FSA_SetFolderSyncable) == 0;
}

bool FolderNotBeingDeleted(const SynchronizedFolder& folder) {
  return (folder.SyncActions & kFolderBeingDeleted) == 0;
}

// One row of the execution order. A gated handler runs only while every
// earlier handler of the record succeeded; the extra condition, when there
// is one, must hold for the folder.
struct HandlerRow {
  std::uint64_t bits;
  bool gated;
  bool (*extra)(const SynchronizedFolder&);
  Handler handler;
};

typedef FileSynchronizationDelegate D;

const HandlerRow kHandlerRows[] = {
    {FSA_MoveLocalContentFile, false, nullptr, &D::MoveLocalContent},
    {FSA_SetLocalFileSyncable, false, &FolderNotBecomingSyncable, &D::SetLocalFileSyncable},
    {FSA_SetFileLocalContent, false, nullptr, &D::SetFileLocalContent},
    {FSA_RenameRemoteFile, false, nullptr, &D::RenameRemoteFile},
    {FSA_MoveRemoteFile, false, nullptr, &D::MoveRemoteFile},
    {FSA_UploadNewFile, true, nullptr, &D::RenameNewFileAside},
    {FSA_UploadNewFile, true, nullptr, &D::UploadNewFile},
    {FSA_UploadModifiedFile, true, nullptr, &D::UploadModifiedFile},
    {FSA_UploadDownloadNewConflict, true, nullptr, &D::HandleConflictingNewFile},
    {FSA_UploadDownloadExistingConflict, true, nullptr, &D::HandleConflictingModifiedFile},
    {FSA_SetCapabilitiesLocalFile, true, nullptr, &D::SetCapabilitiesLocalFile},
    {FSA_RenameLocalFile, true, nullptr, &D::RenameLocalFile},
    {FSA_RedownloadFile, true, nullptr, &D::RedownloadFile},
    {FSA_SelectiveSyncFileDelete, true, nullptr, &D::RemoveLocalFile},
    {FSA_SelectiveSyncFileSetParent, true, nullptr, &D::SetLocalFileParent},
    {FSA_MoveReadOnlyFileBack, false, nullptr, &D::MoveLocalFileBack},
    {FSA_MoveLocalFile, false, nullptr, &D::MoveLocalFile},
    {FSA_DownloadNewFile, true, nullptr, &D::DownloadNewFile},
    {FSA_DownloadModifiedFile | FSA_SelectiveSyncFileDownload, true, nullptr,
     &D::DownloadModifiedFile},
    {FSA_DeleteRemoteFile, true, &FolderNotBeingDeleted, &D::DeleteRemoteFile},
    {FSA_DeleteLocalFile, true, &FolderNotBeingDeleted, &D::DeleteLocalFile},
};

// A file moved between folders is one record in the Files of both folders;
// its move runs only in the folder that holds the side's Current state, the
// other folder only holds the move's source. A server-side move (local move
// or set-parent to carry out) is judged by the server side, a local move (a
// server move to carry out) by the local side. A file deleted here that the
// server changed and moved comes down again in the folder that now holds it
// on the server, not where it was deleted.
bool IsMoveSourceHalf(const SynchronizedFolder& folder, const SynchronizedFile& file) {
  if ((file.SyncActions & FSA_DownloadNewFile) != 0 && file.Local.GetCurrentFile() == nullptr) {
    const FolderInformation* remoteFolder = folder.RemoteCheckpoint.GetCurrentFolder();
    const FileInformation* remoteFile = file.Remote.GetCurrentFile();
    return remoteFolder != nullptr && remoteFile != nullptr &&
           remoteFile->GetFolderID() != remoteFolder->GetFolderID();
  }
  if ((file.SyncActions & (FSA_MoveLocalFile | FSA_SelectiveSyncFileSetParent)) != 0) {
    const FolderInformation* localFolder = folder.LocalCheckpoint.GetCurrentFolder();
    const FolderInformation* remoteFolder = folder.RemoteCheckpoint.GetCurrentFolder();
    const FileInformation* remoteFile = file.Remote.GetCurrentFile();
    return localFolder == nullptr || remoteFolder == nullptr || remoteFile == nullptr ||
           remoteFile->GetFolderID() != remoteFolder->GetFolderID();
  }
  if ((file.SyncActions & FSA_MoveRemoteFile) != 0) {
    const FolderInformation* localFolder = folder.LocalCheckpoint.GetCurrentFolder();
    const FileInformation* localFile = file.Local.GetCurrentFile();
    return localFolder == nullptr || localFile == nullptr ||
           localFile->GetFolderID() != localFolder->GetFolderID();
  }
  return false;
}

const std::uint64_t kDownloadActions = FSA_DownloadNewFile | FSA_DownloadModifiedFile |
                                       FSA_SelectiveSyncFileDownload | FSA_RedownloadFile;

// Transfers made ahead for a folder's files end with the walk of those files, however it ends.
class PrefetchesOfFolder {
 public:
  explicit PrefetchesOfFolder(IFileTransferStrategy& strategy) : strategy_(strategy) {}
  // Every file of the folder had its turn: a send still untaken was not wanted.
  void WalkedEveryFile() { walkedEveryFile_ = true; }
  ~PrefetchesOfFolder() {
    try {
      strategy_.DiscardPrefetches(walkedEveryFile_);
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                   L"Could not give up the transfers made ahead: " << e);
    }
  }
  PrefetchesOfFolder(const PrefetchesOfFolder&) = delete;
  PrefetchesOfFolder& operator=(const PrefetchesOfFolder&) = delete;

 private:
  IFileTransferStrategy& strategy_;
  bool walkedEveryFile_ = false;
};

// Offers the transfer of a record ahead of the walk, as its actions stand (decided afresh for
// the record at hand, by the analysis for those after it): a guess, which the walk's own
// decision and the transfer's checks overrule. False when the strategy takes no more now.
bool OfferTransferAhead(IFileTransferStrategy& strategy, const SynchronizedFolder& folder,
                        const SynchronizedFile& file) {
  if (IsMoveSourceHalf(folder, file)) {
    return true;
  }
  const FileInformation* serverFile = file.Remote.GetCurrentFile();
  const bool onDisk = folder.LocalCheckpoint.IsSelectedForSync() ||
                      folder.LocalCheckpoint.IsScheduledForSelectiveSync();
  if ((file.SyncActions & kDownloadActions) != 0) {
    return serverFile == nullptr || !onDisk || strategy.PrefetchDownload(*serverFile);
  }
  const FileInformation* localFile = file.Local.GetCurrentFile();
  const FolderInformation* serverFolder = folder.RemoteCheckpoint.GetCurrentFolder();
  if ((file.SyncActions & FSA_UploadNewFile) != 0 && localFile != nullptr &&
      serverFolder != nullptr) {
    // A plain new file: nothing the walk does before its turn turns its upload into another
    // action, so its server file may be made ahead too.
    return strategy.PrefetchUpload(*localFile, serverFolder, nullptr,
                                   file.SyncActions == FSA_UploadNewFile);
  }
  if ((file.SyncActions & FSA_UploadModifiedFile) != 0 && localFile != nullptr &&
      serverFile != nullptr) {
    return strategy.PrefetchUpload(*localFile, nullptr, serverFile, false);
  }
  return true;
}

}  // namespace

bool FileSynchronizationDelegate::SynchronizeFiles(FolderPath& path) {
  const boost::shared_ptr<SynchronizedFolder> folder = path.back();
  bool result = true;
  GetFileSynchronizationStatusListener()->BeforeSynchronizeFolderContents(folder);

  // The transfers of the next files move their bytes while this walk completes each file in
  // turn, its events, finalises and records in the same order as ever.
  boost::optional<PrefetchesOfFolder> prefetches;
  if (mTransferStrategy) {
    prefetches.emplace(*mTransferStrategy);
  }
  // The records of consecutive files are committed together: made after the transfers ahead,
  // it commits before their end waits for them, also when an exception ends the walk.
  std::vector<ITransactionalDatabase*> recordDatabases;
  if (mLocalHierarchy) {
    recordDatabases = mLocalHierarchy->GetRecordDatabases();
  }
  recordDatabases.insert(recordDatabases.begin(), mFileSynchronizationDatabase.get());
  BatchedCommits batch(std::move(recordDatabases));
  size_t offered = 0;
  // The size is read on every step: handlers append records that this walk
  // takes up after the others.
  for (size_t i = 0; i < folder->Files.size(); ++i) {
    StackAutoPool pool;
    const FilePtr file = folder->Files[i];
    CheckAborted();
    bool ok = true;

    file->SyncActions = GetFileSynchronizationActions(path, file);
    for (offered = std::max(offered, i);
         mTransferStrategy && offered < folder->Files.size() &&
         OfferTransferAhead(*mTransferStrategy, *folder, *folder->Files[offered]);
         ++offered) {
    }
    if (file->SyncActions != 0) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"=== Synchronizing file " << file);
      batch.BeforeOperation();
    }

    if (IsMoveSourceHalf(*folder, *file)) {
      // Handled in the folder that holds the moved file.
      file->SyncActions = 0;
      continue;
    }
    const bool dropOnly = (file->SyncActions & FSA_SyncDBFileRemove) != 0;
    if (dropOnly || (!file->Remote.FileExists() && !file->Local.FileExists())) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Clearing file from sync database. "
                       << (dropOnly ? L"FSA_SyncDBFileRemove action"
                                    : L"file doesn't exist locally or remotely.")
                       << file);
      if (const FileInformation* localLast = file->Local.GetLastFile()) {
        mFileSynchronizationDatabase->RemoveFile(localLast->GetFileID());
      }
      if (const FileInformation* remoteLast = file->Remote.GetLastFile()) {
        mFileSynchronizationDatabase->RemoveFile(remoteLast->GetFileID());
      }
      file->Clear();
    }

    for (const HandlerRow& row : kHandlerRows) {
      // Handlers recompute the actions: each row sees what the rows before
      // it left.
      if ((file->SyncActions & row.bits) == 0 || (row.gated && !ok) ||
          (row.extra != nullptr && !row.extra(*folder))) {
        continue;
      }
      if (!(this->*row.handler)(path, file)) {
        ok = false;
      }
    }
    if ((folder->SyncActions & kFolderBeingDeleted) != 0) {
      // The folder's own deletion, later in the pass, takes its files along.
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Skipping delete of " << file->LogInfo() << L" - already deleting folder "
                                          << folder->LogInfo());
    }
    result = result && ok;
    batch.AfterOperation();
  }
  batch.Commit();
  if (prefetches) {
    prefetches->WalkedEveryFile();
  }
  prefetches.reset();

  GetFileSynchronizationStatusListener()->AfterSynchronizeFolderContents(folder);

  for (const boost::shared_ptr<SynchronizedFolder>& subfolder : folder->Subfolders) {
    if (subfolder->CreateFailed) {
      result = false;
      continue;
    }
    if (std::find(path.begin(), path.end(), subfolder) != path.end()) {
      continue;
    }
    path.push_back(subfolder);
    const bool subfolderResult = SynchronizeFiles(path);
    path.pop_back();
    if (!subfolderResult) {
      result = false;
    }
  }
  return result;
}

}  // namespace ZEV
