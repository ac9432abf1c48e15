// The local-content handlers: a file the server cannot take where it lies is
// kept on disk only, paired in sync.db with a remote record that only this
// system knows; moves between local-content folders update that pair, and a
// file that may be synchronised again is forgotten so that the next pass
// uploads it as new. None of them contacts the server.

#include <boost/make_shared.hpp>

#include "filesync/FileActionFrame.h"
#include "foundation/ExceptionGenerator.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"

namespace ZEV {

bool FileSynchronizationDelegate::SetFileLocalContent(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Setting local file as local content:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for SetFileLocalContent operation.") ||
        !frame.Require(
            folder->RemoteCheckpoint.GetLastFolder(),
            L"Remote Parent Local folder does not exist for SetFileLocalContent operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();
    const std::wstring folderID = folder->RemoteCheckpoint.GetLastFolder()->GetFolderID();

    frame.Listener()->BeforeSetLocalContentFile(folder, file);
    ExceptionGenerator::Instance()->GenException(kGenSetLocalContentFile, localFile.GetFileName());
    // Renamed on disk and marked in the local view; not undone when the
    // bookkeeping below fails.
    const FileInformation renamed = mLocalHierarchy->SetFileLocalContent(localFile, true);

    DatabaseTransaction transaction(mFileSynchronizationDatabase.get());
    if (const FileInformation* serverFile = file->Remote.GetCurrentFile()) {
      // The server's file stays the server's: it is downloaded under its own
      // name later in this walk.
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"Removing remote file from sync database:" << serverFile);
      mFileSynchronizationDatabase->RemoveFile(serverFile->GetFileID());
      const auto download = boost::make_shared<SynchronizedFile>();
      download->Remote.SetCurrentFile(serverFile);
      download->SyncActions = GetFileSynchronizationActions(path, download);
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Scheduling download of original file:" << download);
      folder->Files.push_back(download);
    }
    file->OnFileSetLocalContentComplete(renamed, folderID);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    transaction.Commit();
    return frame.Succeed([&] { frame.Listener()->AfterSetLocalContentFile(folder, file); },
                         L"Setting local file as local content Success:", 0, nullptr);
  } catch (...) {
    return frame.LocalLadder(
        {L"Unable to set file as local content: Exception (rethrow): ", nullptr,
         L"Unable to set file as local content: Exception (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->SetLocalContentFileError(folder, file, true, e);
        });
  }
}

bool FileSynchronizationDelegate::MoveLocalContent(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Moving local content file :" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    // The completion carries the file's remote Last into the new folder.
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for MoveLocalContent operation.") ||
        !frame.Require(
            folder->RemoteCheckpoint.GetLastFolder(),
            L"Remote parent local folder does not exist for MoveLocalContent operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for MoveLocalContent operation.")) {
      return false;
    }
    // The move is done on disk already; only the stored pair follows it.
    file->OnMoveLocalContentComplete(folder->RemoteCheckpoint.GetLastFolder()->GetFolderID());
    // The remote Current of a local-content file is this side's own record:
    // left in the old folder it would read as a server move back there.
    file->CheckForLocalContent();
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed([] {}, L"Moving local content file Success:", 0, nullptr);
  } catch (...) {
    return frame.LocalLadder({L"Unable to move local content file (rethrow): ", nullptr,
                              L"Unable to move local content file (return false): "},
                             FileActionFrame::ErrorEvent());
  }
}

bool FileSynchronizationDelegate::SetLocalFileSyncable(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Setting local content file as syncable:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for SetLocalFileSyncable operation.")) {
      return false;
    }
    DatabaseTransaction transaction(mFileSynchronizationDatabase.get());
    // Without its local-view row and ID the next scan meets the file as new.
    mLocalHierarchy->ForgetFile(*file->Local.GetCurrentFile());
    if (const FileInformation* localLast = file->Local.GetLastFile()) {
      mFileSynchronizationDatabase->RemoveFile(localLast->GetFileID());
    }
    if (const FileInformation* remoteLast = file->Remote.GetLastFile()) {
      mFileSynchronizationDatabase->RemoveFile(remoteLast->GetFileID());
    }
    transaction.Commit();
    file->OnSetLocalContentFileSyncableComplete();
    return frame.Succeed([] {}, L"Setting local content file as syncable Success:", 0, nullptr);
  } catch (...) {
    return frame.LocalLadder({L"Unable to set local content file as syncable (rethrow): ", nullptr,
                              L"Unable to set local content file as syncable (return false): "},
                             FileActionFrame::ErrorEvent());
  }
}

}  // namespace ZEV
