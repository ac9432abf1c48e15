// The transfer handlers: uploads of local files and changes, downloads of
// server files and changes, through the transfer strategy.

#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/AbortingProgressListener.h"
#include "filesync/FileActionFrame.h"
#include "filesync/FreeName.h"
#include "foundation/ExceptionGenerator.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

using ZEV::operator<<;

namespace {

// The server's error code for a folder that holds its maximum number of
// files.
const unsigned int kFolderFullErrorCode = 16151;

// Whether the folder's files exist only as records of the local view: the
// folder has left the disk. One whose switch to not synchronised is still
// pending stands there with its files, and its removal later in the pass may
// be held back: a record of a server version over other bytes on the disk
// would make the next scan take those for a local edit and send them up.
bool IsRecordOnlyFolder(const FolderCheckpoint& folder) { return !folder.IsSelectedForSync(); }

// A record for the other version of a file after a data-version conflict:
// only the given Current state, its actions decided at once. The walk
// reaches it later in the same pass.
template <class SetState>
FileSynchronizationDelegate::FilePtr ScheduleOtherVersion(FileSynchronizationDelegate& delegate,
                                                          FolderPath& path, SetState setState,
                                                          const wchar_t* scheduling) {
  const auto other = boost::make_shared<SynchronizedFile>();
  setState(*other);
  other->SyncActions = delegate.GetFileSynchronizationActions(path, other);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, scheduling << other);
  path.back()->Files.push_back(other);
  return other;
}

// The server file behind a data-version conflict as the server holds it now:
// the analysis's copy names a revision that the server no longer serves, so
// its download would fail until a later pass. Best effort: without an answer
// the analysis's copy stands.
FileInformation CurrentServerRecord(IFileHierarchy& server, const FileInformation& known) {
  try {
    server.Update(nullptr, true);
    FolderInformation folder;
    folder.SetFolderID(known.GetFolderID());
    std::vector<FileInformation> files;
    server.GetFiles(folder, files);
    for (const FileInformation& file : files) {
      if (file.GetFileID() == known.GetFileID()) {
        return file;
      }
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"Could not read the server's version of the file: " << e);
  }
  return known;
}

}  // namespace

bool FileSynchronizationDelegate::UploadNewFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Uploading new file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(folder->RemoteCheckpoint.GetCurrentFolder(),
                       L"Remote folder does not exist for UploadNewFile operation.") ||
        !frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for UploadNewFile operation.")) {
      return false;
    }
    FileInformation localFile = *file->Local.GetCurrentFile();
    const FolderInformation* localFolder = folder->LocalCheckpoint.GetCurrentFolder();
    if (localFolder != nullptr && localFile.GetFolderID() != localFolder->GetFolderID()) {
      // A file moved on the disk whose server copy is gone is listed under its
      // old folder as well: it goes up from the visit under the folder that
      // holds it, else it would land where the disk no longer has it.
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Uploading new file: the file is in another local folder; left to the visit "
                   L"there: "
                       << file);
      return false;
    }
    const FolderInformation serverFolder = *folder->RemoteCheckpoint.GetCurrentFolder();

    frame.Listener()->BeforeUploadFile(folder, file, true);
    AbortingProgressListener progress(mAbortCheck);
    // Earlier pairings of either side are stale now, both rows of each: a
    // partner left naming this file would keep its own file from ever being
    // transferred.
    mFileSynchronizationDatabase->RemoveFilePair(localFile.GetFileID());
    if (const FileInformation* remoteCurrent = file->Remote.GetCurrentFile()) {
      mFileSynchronizationDatabase->RemoveFilePair(remoteCurrent->GetFileID());
    }
    try {
      ExceptionGenerator::Instance()->GenException(kGenUploadNewFile, localFile.GetFileName());
      const FileInformation uploaded = WhenNameTaken(
          [&] { return mTransferStrategy->UploadNewFile(localFile, serverFolder, &progress); },
          [&] {
            // Another item of the server's folder has this name in another
            // letter case, which the disk tells apart and the server does
            // not: the file takes a free name, as a conflicting new file
            // does, and goes up once more.
            localFile = RenameToFreeName(frame, file, {serverFolder});
            return mTransferStrategy->UploadNewFile(localFile, serverFolder, &progress);
          });
      file->OnUploadComplete(localFile.GetFileName(), uploaded);
    } catch (const ServerException& e) {
      if (e.GetTAPIErrorCode() != kFolderFullErrorCode) {
        throw;
      }
      frame.LogFailure(
          L"Unable to upload new file: Exception (return false). Max files in folders error: ", e);
      frame.Listener()->UploadFileError(folder, file, true, e);
      return false;
    }
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed([&] { frame.Listener()->AfterUploadFile(folder, file, true); },
                         L"Uploading new file Success:", FSA_RenameLocalFile,
                         &FileSynchronizationDelegate::RenameLocalFile);
  } catch (...) {
    return frame.TransferLadder<ForbiddenException>(
        L"Unable to upload new file: Exception (return false): ",
        [&](const std::exception& e) { frame.Listener()->UploadFileError(folder, file, true, e); },
        &IFileSynchronizationStatusListener::UploadFileError, true);
  }
}

FileInformation FileSynchronizationDelegate::RenameAside(FileActionFrame& frame, FilePtr file,
                                                         const NameSearch& search) {
  const FileInformation localFile = *file->Local.GetCurrentFile();
  const std::wstring freeName = search(localFile);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Renaming local file to the free name " << freeName << L": " << file);
  frame.Listener()->BeforeRenameFile(frame.Folder(), file, kRemoteToLocal);
  FileInformation renamed;
  try {
    renamed = mLocalHierarchy->Rename(localFile, freeName);
  } catch (const std::exception& e) {
    frame.Listener()->RenameFileError(frame.Folder(), file, kRemoteToLocal, e);
    throw;
  }
  file->Local.SetCurrentFile(&renamed);
  frame.Listener()->AfterRenameFile(frame.Folder(), file, kRemoteToLocal);
  return renamed;
}

FileInformation FileSynchronizationDelegate::RenameToFreeName(
    FileActionFrame& frame, FilePtr file, const std::vector<FolderInformation>& serverFolders) {
  return RenameAside(frame, file, [&](const FileInformation& localFile) {
    return FreeNameOnBothSides(*mLocalHierarchy, *mServerHierarchy, localFile, serverFolders);
  });
}

bool FileSynchronizationDelegate::UploadModifiedFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Uploading modified file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Remote.GetLastFile(),
                       L"Remote file does not exist for UploadModifiedFile operation.") ||
        !frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for UploadModifiedFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote current file does not exist for UploadModifiedFile operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();
    const FileInformation serverCurrent = *file->Remote.GetCurrentFile();
    // A file touched without a change of bytes (a new time, the size it was
    // synchronised with, and the MD5 the server holds for that version) only
    // records its new time: an upload would make a revision that turns another
    // computer's pending edit into a conflict copy.
    const FileInformation* localLast = file->Local.GetLastFile();
    if (!file->Remote.IsModified() && localLast != nullptr &&
        localLast->GetFileSize() == localFile.GetFileSize() &&
        HaveSameContent(localFile, serverCurrent)) {
      CorrelateIdentical(frame, path, file, false);
      return true;
    }

    frame.Listener()->BeforeUploadFile(folder, file, false);
    ExceptionGenerator::Instance()->GenException(kGenUploadModifiedFile, localFile.GetFileName());
    AbortingProgressListener progress(mAbortCheck);
    // The revision the upload replaces is the one last synchronised; its
    // upload slot is asked in the folder holding the file now, as the one it
    // was synchronised in may be gone from the server.
    FileInformation replaced = *file->Remote.GetLastFile();
    replaced.SetFolderID(serverCurrent.GetFolderID());
    const FileInformation uploaded =
        mTransferStrategy->UploadUpdatedFile(localFile, replaced, &progress);

    const bool versionConflict = uploaded.GetFileID() != serverCurrent.GetFileID();
    const FileInformation otherVersion =
        versionConflict ? CurrentServerRecord(*mServerHierarchy, serverCurrent) : serverCurrent;

    DatabaseTransaction transaction(mFileSynchronizationDatabase.get());
    if (versionConflict) {
      // The server kept its own changed file and stored the upload as a new
      // one: the local file pairs with the new one, and the server's version
      // comes down beside it later in this walk.
      ZEVLOG_WRITE(
          ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
          L"The upload has created a new file due to a data version conflict: " << &uploaded);
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Removing original file from sync database: " << &serverCurrent);
      mFileSynchronizationDatabase->RemoveFile(serverCurrent.GetFileID());
      ScheduleOtherVersion(
          *this, path, [&](SynchronizedFile& other) { other.Remote.SetCurrentFile(&otherVersion); },
          L"Scheduling SynchronizedFile for the new file download");
    }
    file->OnUploadComplete(localFile.GetFileName(), uploaded);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    transaction.Commit();
    return frame.Succeed([&] { frame.Listener()->AfterUploadFile(folder, file, false); },
                         L"Uploading modified file Success:", FSA_RenameLocalFile,
                         &FileSynchronizationDelegate::RenameLocalFile);
  } catch (...) {
    return frame.TransferLadder<ForbiddenException>(
        L"Unable to upload modified file: Exception (return false): ",
        [&](const std::exception& e) { frame.Listener()->UploadFileError(folder, file, false, e); },
        &IFileSynchronizationStatusListener::UploadFileError, false);
  }
}

bool FileSynchronizationDelegate::DownloadNewFile(FolderPath& path, FilePtr file) {
  return DownloadAsNewFile(path, file, false);
}

bool FileSynchronizationDelegate::RedownloadFile(FolderPath& path, FilePtr file) {
  return DownloadAsNewFile(path, file, true);
}

// A server file fetched as a new local file: a file new on the server, or
// (redownload) one deleted locally that may not be deleted on the server.
bool FileSynchronizationDelegate::DownloadAsNewFile(FolderPath& path, FilePtr file,
                                                    bool redownload) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               (redownload ? L"Redownloading file:" : L"Downloading new file:")
                   << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    const bool present =
        redownload
            ? frame.Require(file->Remote.GetCurrentFile(),
                            L"Remote file does not exist for RedownloadFile operation.") &&
                  frame.Require(folder->LocalCheckpoint.GetCurrentFolder(),
                                L"Local folder does not exist for RedownloadFile operation.")
            : frame.Require(folder->LocalCheckpoint.GetCurrentFolder(),
                            L"Local folder does not exist for DownloadNewFile operation.") &&
                  frame.Require(file->Remote.GetCurrentFile(),
                                L"Remote file does not exist for DownloadNewFile operation.");
    if (!present) {
      return false;
    }
    const FileInformation serverFile = *file->Remote.GetCurrentFile();
    const FolderInformation localFolder = *folder->LocalCheckpoint.GetCurrentFolder();

    if (redownload) {
      frame.Listener()->BeforeRedownloadFile(folder, file);
    } else {
      frame.Listener()->BeforeDownloadFile(folder, file, true);
    }
    ExceptionGenerator::Instance()->GenException(
        redownload ? kGenRedownloadFile : kGenDownloadNewFile, serverFile.GetFileName());
    AbortingProgressListener progress(mAbortCheck);
    FileInformation downloaded;
    if (redownload || !IsRecordOnlyFolder(folder->LocalCheckpoint)) {
      downloaded = mTransferStrategy->DownloadNewFile(serverFile, localFolder, &progress);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected parent folder not selected for sync. Coersing DownloadNewFile to "
                   L"SetNewFile operation."
                       << std::endl
                       << L"Parent folder:" << std::endl
                       << folder << L"File:" << std::endl
                       << file);
      // Only the local view learns of the file; nothing is transferred.
      downloaded = mLocalHierarchy->SetNewFile(serverFile, localFolder);
    }

    // Opened only now: a transaction never spans a transfer.
    DatabaseTransaction transaction(mFileSynchronizationDatabase.get());
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"Removing file from sync database. " << file);
    if (const FileInformation* local = file->Local.GetCurrentFile()) {
      mFileSynchronizationDatabase->RemoveFile(local->GetFileID());
    } else if (const FileInformation* localLast = file->Local.GetLastFile()) {
      mFileSynchronizationDatabase->RemoveFile(localLast->GetFileID());
    }
    if (redownload) {
      file->OnRedownloadComplete(serverFile.GetFileName(), downloaded);
    } else {
      file->OnDownloadComplete(serverFile.GetFileName(), downloaded);
    }
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    transaction.Commit();
    // The local placement may have chosen another name than the server's.
    return frame.Succeed(
        [&] {
          if (redownload) {
            frame.Listener()->AfterRedownloadFile(folder, file);
          } else {
            frame.Listener()->AfterDownloadFile(folder, file, true);
          }
        },
        (redownload ? L"Redownloading file Success:" : L"Downloading new file Success:"),
        FSA_RenameRemoteFile, &FileSynchronizationDelegate::RenameRemoteFile);
  } catch (...) {
    const SyncEngineExceptionHandler::ErrorEvent event =
        redownload ? &IFileSynchronizationStatusListener::RedownloadFileError
                   : &IFileSynchronizationStatusListener::DownloadFileError;
    const bool flag = !redownload;
    return frame.TransferLadder<UnexpectedFileSizeException>(
        L"Unable to download new file: Exception (return false): ",
        [&](const std::exception& e) { ((*frame.Listener()).*event)(folder, file, flag, e); },
        event, flag);
  }
}

bool FileSynchronizationDelegate::DownloadModifiedFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Downloading modified file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  // A file whose folder has just become synchronised reports as a
  // redownload, from its Before event to its closing one.
  const bool redownloadEvents = (file->SyncActions & FSA_SelectiveSyncFileDownload) != 0;
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetLastFile(),
                       L"Local file does not exist for DownloadModifiedFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for DownloadModifiedFile operation.")) {
      return false;
    }
    // The transfer replaces the local file as last synchronised: a change
    // made since then makes the commit fail instead of being overwritten.
    const FileInformation localLast = *file->Local.GetLastFile();
    const FileInformation serverFile = *file->Remote.GetCurrentFile();

    if (redownloadEvents) {
      frame.Listener()->BeforeRedownloadFile(folder, file);
    } else {
      frame.Listener()->BeforeDownloadFile(folder, file, false);
    }
    ExceptionGenerator::Instance()->GenException(kGenDownloadModifiedFile,
                                                 serverFile.GetFileName());
    AbortingProgressListener progress(mAbortCheck);
    FileInformation downloaded;
    if (IsRecordOnlyFolder(folder->LocalCheckpoint) &&
        !folder->LocalCheckpoint.IsScheduledForSelectiveSync()) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected parent folder not selected for sync. Coersing DownloadModifiedFile "
                   L"to SetModifiedFile operation."
                       << std::endl
                       << L"Parent folder:" << std::endl
                       << folder << L"File:" << std::endl
                       << file);
      downloaded = mLocalHierarchy->SetModifiedFile(serverFile, localLast);
    } else {
      downloaded = mTransferStrategy->DownloadUpdatedFile(serverFile, localLast, &progress);
    }

    DatabaseTransaction transaction(mFileSynchronizationDatabase.get());
    const FileInformation* localCurrent = file->Local.GetCurrentFile();
    if (localCurrent != nullptr && localCurrent->GetFileID() != downloaded.GetFileID()) {
      // The download ended in another local file than the recorded one: the
      // recorded one goes up as a new file later in this walk.
      const FileInformation recorded = *localCurrent;
      ZEVLOG_WRITE(
          ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
          L"The download has created a new file due to a data version conflict: " << &downloaded);
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Removing original file from sync database: " << &recorded);
      mFileSynchronizationDatabase->RemoveFile(recorded.GetFileID());
      ScheduleOtherVersion(
          *this, path, [&](SynchronizedFile& other) { other.Local.SetCurrentFile(&recorded); },
          L"Scheduling SynchronizedFile for the new file upload");
    }
    file->OnDownloadComplete(serverFile.GetFileName(), downloaded);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    transaction.Commit();
    return frame.Succeed(
        [&] {
          if (redownloadEvents) {
            frame.Listener()->AfterRedownloadFile(folder, file);
          } else {
            frame.Listener()->AfterDownloadFile(folder, file, false);
          }
        },
        L"Downloading modified file Success:", FSA_RenameRemoteFile,
        &FileSynchronizationDelegate::RenameRemoteFile);
  } catch (...) {
    const SyncEngineExceptionHandler::ErrorEvent event =
        redownloadEvents ? &IFileSynchronizationStatusListener::RedownloadFileError
                         : &IFileSynchronizationStatusListener::DownloadFileError;
    return frame.TransferLadder<UnexpectedFileSizeException>(
        L"Unable to download modified file: Exception (return false): ",
        [&](const std::exception& e) { ((*frame.Listener()).*event)(folder, file, false, e); },
        event, false);
  }
}

}  // namespace ZEV
