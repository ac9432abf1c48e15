// The handlers that end a file's existence on one side (deletes, removal of
// the local copy of a file moved out of the selection) and the one that
// carries a change of the server's capabilities into the local view.

#include "filesync/FileActionFrame.h"
#include "foundation/ExceptionGenerator.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

using ZEV::operator<<;

namespace {

// Forgets both rows of a pair: `own` is the side that was acted on, `other`
// the other side's last state, absent when that side never was recorded.
void ForgetPair(IFileSynchronizationDatabase& database, const FileInformation& own,
                const FileInformation* other) {
  database.RemoveFile(own.GetFileID());
  if (other != nullptr) {
    database.RemoveFile(other->GetFileID());
  }
}

// Whether the local view still knows the file. A folder deleted earlier in
// the pass takes the records of what it holds with it, also of a file moved
// into it since the last pass, whose own delete is then done.
bool IsRecordedLocally(ILocalFileHierarchy& hierarchy, const FileInformation& file) {
  try {
    hierarchy.GetFileInformationByID(file.GetFileID());
    return true;
  } catch (const FileNotFoundException&) {
    return false;
  }
}

}  // namespace

bool FileSynchronizationDelegate::DeleteLocalFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Deleting local file :" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    // Checked before the Before event, so that no event is left open: a file
    // already gone locally is what the delete wanted.
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for DeleteLocalFile operation. Aborting "
                       L"operation with success.")) {
      return true;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();

    frame.Listener()->BeforeDeleteFile(folder, file, kRemoteToLocal);
    ExceptionGenerator::Instance()->GenException(kGenDeleteLocalFile, localFile.GetFileName());
    // Only a folder off the disk has nothing to delete there. A folder whose
    // deselect waits for the end of the pass, or one chosen again while its
    // removal was held back, still stands with its files: the delete is
    // carried out as in any synchronised folder, since the folder's removal
    // may be held back or cut short and the file would then stay behind and
    // go up again as new.
    const FolderCheckpoint& parent = folder->LocalCheckpoint;
    if (!parent.IsSelectedForSync() && !parent.IsScheduledForSelectiveSync()) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected parent folder not selected for sync. Coersing DeleteLocalFile to "
                   L"SeFiledelete operation."
                       << std::endl
                       << L"Parent folder:" << std::endl
                       << folder << L"File:" << std::endl
                       << file);
      mLocalHierarchy->SetFileDeleted(localFile);
    } else if (!IsRecordedLocally(*mLocalHierarchy, localFile)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Local file went with a folder deleted in this pass: " << &localFile);
    } else {
      // Refused (LocalFileConflictException) when the file changed since the
      // scan: the edit is kept and goes up in the next pass.
      mLocalHierarchy->Delete(localFile);
    }
    ForgetPair(*mFileSynchronizationDatabase, localFile, file->Remote.GetLastFile());
    // A local edit is deleted only when the server keeps it as a copy
    // already; the pass that sent it may have left its upload's job.
    if (mTransferStrategy && file->Local.IsModified()) {
      mTransferStrategy->ForgetTransfer(localFile.GetFileID());
    }
    return frame.Succeed(
        [&] {
          frame.Listener()->AfterDeleteFile(folder, file, kRemoteToLocal);
          file->Clear();
        },
        L"Deleting local file Success:", 0, nullptr);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to delete local file (rethrow): ", L"Unable to delete local file : ",
         L"Unable to delete local file (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->DeleteFileError(folder, file, kRemoteToLocal, e);
        });
  }
}

bool FileSynchronizationDelegate::DeleteRemoteFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Deleting remote file :" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for DeleteRemoteFile operation.")) {
      return false;
    }
    const FileInformation serverFile = *file->Remote.GetCurrentFile();

    frame.Listener()->BeforeDeleteFile(folder, file, kLocalToRemote);
    ExceptionGenerator::Instance()->GenException(kGenDeleteRemoteFile, serverFile.GetFileName());
    mServerHierarchy->Delete(serverFile);
    ForgetPair(*mFileSynchronizationDatabase, serverFile, file->Local.GetLastFile());
    return frame.Succeed(
        [&] {
          frame.Listener()->AfterDeleteFile(folder, file, kLocalToRemote);
          file->Clear();
        },
        L"Deleting remote file Success:", 0, nullptr);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to delete remote file (rethrow): ", L"Unable to delete remote file : ",
         L"Unable to delete remote file (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->DeleteFileError(folder, file, kLocalToRemote, e);
        });
  }
}

bool FileSynchronizationDelegate::RemoveLocalFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Removing local file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    // Both Last states are what the pair is recorded again from.
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for RemoveLocalFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for RemoveLocalFile operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for RemoveLocalFile operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();

    frame.Listener()->BeforeRemoveLocalFile(folder, file);
    ExceptionGenerator::Instance()->GenException(kGenRemoveLocalFile, localFile.GetFileName());
    // The local view's record is checked before the disk changes; a file
    // changed since the scan is refused and kept.
    mLocalHierarchy->RemoveFile(localFile);
    file->OnRemoveFileComplete();
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed([&] { frame.Listener()->AfterRemoveLocalFile(folder, file); },
                         L"Removing local file Success:", 0, nullptr);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to remove local file: Exception (rethrow): ",
         L"Unable to remove local file: Exception: ",
         L"Unable to remove local file: Exception (return false): "},
        [&](const std::exception& e) { frame.Listener()->RemoveLocalFileError(folder, file, e); });
  }
}

bool FileSynchronizationDelegate::SetCapabilitiesLocalFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Setting capabilities for file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for SetCapabilitiesLocalFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for SetCapabilitiesLocalFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for SetCapabilitiesLocalFile operation.") ||
        !frame.Require(
            file->Remote.GetLastFile(),
            L"Remote last file does not exist for SetCapabilitiesLocalFile operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();
    const std::uint32_t capabilities = file->Remote.GetCurrentFile()->GetCapabilities();

    frame.Listener()->BeforeSetCapabilitesFile(folder, file, kRemoteToLocal);
    ExceptionGenerator::Instance()->GenException(kGenSetCapabilitiesLocalFile,
                                                 localFile.GetFileName());
    // Only the local view's record changes; the file on disk is not touched.
    const FileInformation updated = mLocalHierarchy->SetCapabilities(localFile, capabilities);
    file->OnLocalFileSetCapabilitiesComplete(updated, capabilities);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed(
        [&] { frame.Listener()->AfterSetCapabilitesFile(folder, file, kRemoteToLocal); },
        L"Setting capabilities for file Success:", 0, nullptr);
  } catch (...) {
    return frame.NetworkLadder({L"Unable to set file capabilities: Exception (rethrow): ",
                                L"Unable to set file capabilities: Exception: ",
                                L"Unable to set file capabilities: Exception (return false): "},
                               [&](const std::exception& e) {
                                 frame.Listener()->SetCapabilitesFileError(folder, file,
                                                                           kRemoteToLocal, e);
                               });
  }
}

}  // namespace ZEV
