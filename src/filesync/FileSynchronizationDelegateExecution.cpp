// The execution walk: every record of every folder's Files, its actions
// decided afresh and its handlers run in one fixed order.

#include <algorithm>

#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/TransferLookahead.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "localdb/BatchedCommits.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/FolderSynchronizationAction.h"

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

}  // namespace

bool FileSynchronizationDelegate::SynchronizeFiles(FolderPath& path) {
  // The transfers of the next files, in this folder and the ones after it, move their bytes
  // while this walk completes each file in turn, its events, finalises and records in the same
  // order as ever.
  TransferLookahead ahead(mTransferStrategy.get(), path);
  const bool result = SynchronizeFolderFiles(path, ahead);
  ahead.WalkedEveryFolder();
  return result;
}

bool FileSynchronizationDelegate::SynchronizeFolderFiles(FolderPath& path,
                                                         TransferLookahead& ahead) {
  const boost::shared_ptr<SynchronizedFolder> folder = path.back();
  bool result = true;
  GetFileSynchronizationStatusListener()->BeforeSynchronizeFolderContents(folder);

  ahead.Enter(*folder);
  // The records of consecutive files are committed together: made after the transfers ahead,
  // it commits before their end waits for them, also when an exception ends the walk.
  std::vector<ITransactionalDatabase*> recordDatabases;
  if (mLocalHierarchy) {
    recordDatabases = mLocalHierarchy->GetRecordDatabases();
  }
  recordDatabases.insert(recordDatabases.begin(), mFileSynchronizationDatabase.get());
  BatchedCommits batch(std::move(recordDatabases));
  // The size is read on every step: handlers append records that this walk
  // takes up after the others.
  for (size_t i = 0; i < folder->Files.size(); ++i) {
    StackAutoPool pool;
    const FilePtr file = folder->Files[i];
    CheckAborted();
    bool ok = true;

    file->SyncActions = GetFileSynchronizationActions(path, file);
    ahead.OfferFrom(i);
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
  ahead.FolderDone();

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
    const bool subfolderResult = SynchronizeFolderFiles(path, ahead);
    path.pop_back();
    if (!subfolderResult) {
      result = false;
    }
  }
  return result;
}

}  // namespace ZEV
