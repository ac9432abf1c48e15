// The rename handlers: a name changed on one side is given to the other,
// and a name that the other side had to change on its own is carried back
// at once by the opposite handler.

#include "filesync/FileActionFrame.h"
#include "filesync/FreeName.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

namespace {

// Whether the file itself is on the disk: a folder at its path is another
// item (one this pass may just have made for the server's folder of that
// name while the file's record waited, content-less, for its download).
bool FileOnDisk(ILocalFileHierarchy& local, const FileInformation& file) {
  const std::wstring path = local.GetPathForFile(file);
  return ZEVFS::FileExists(path) && !ZEVFS::IsDirectory(path);
}

// Whether the local rename only changes the local view's record: the folder
// is not synchronised, unless it is about to become synchronised and the file
// already is on disk. A folder about to stop being synchronised still stands
// on the disk (its removal may be held back), so its file is renamed there.
// A file that the server moved here is still recorded in its old folder until
// the move is carried out, and that folder says whether it is on the disk.
bool IsRecordOnly(const FolderCheckpoint& folder, ILocalFileHierarchy& local,
                  const FileInformation& file) {
  const FolderInformation* here = folder.GetCurrentFolder();
  if (here != nullptr && here->GetFolderID() != file.GetFolderID()) {
    const FolderInformation source = local.GetFolderInformationByID(file.GetFolderID());
    return !source.IsSelectedForSync() && !FileOnDisk(local, file);
  }
  if (folder.IsSelectedForSync()) {
    return false;
  }
  return !(folder.IsScheduledForSelectiveSync() && FileOnDisk(local, file));
}

}  // namespace

bool FileSynchronizationDelegate::RenameLocalFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Renaming local file :" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    // Every state the rename, the roll-forward and the correlation read.
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for RenameLocalFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for RenameLocalFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for RenameLocalFile operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for RenameLocalFile operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();
    const std::wstring serverName = file->Remote.GetCurrentFile()->GetFileName();

    frame.Listener()->BeforeRenameFile(folder, file, kRemoteToLocal);
    ExceptionGenerator::Instance()->GenException(kGenRenameLocalFile, localFile.GetFileName());
    FileInformation renamed;
    if (IsRecordOnly(folder->LocalCheckpoint, *mLocalHierarchy, localFile)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected parent folder not selected for sync. Coersing RenameLocalFile to "
                   L"SeFileName operation."
                       << std::endl
                       << L"Parent folder:" << std::endl
                       << folder << L"File:" << std::endl
                       << file);
      renamed = mLocalHierarchy->SetFileName(localFile, serverName);
    } else {
      // The local hierarchy refuses a name that is not one path component,
      // and answers with the name it used (sanitised, made unique).
      renamed = mLocalHierarchy->Rename(localFile, serverName);
    }
    file->OnLocalRenameComplete(serverName, renamed);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed([&] { frame.Listener()->AfterRenameFile(folder, file, kRemoteToLocal); },
                         L"Renaming local file Success:", FSA_RenameRemoteFile,
                         &FileSynchronizationDelegate::RenameRemoteFile);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to set file name (rethrow): ", L"Unable to set file name : ",
         L"Unable to set file name (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->RenameFileError(folder, file, kRemoteToLocal, e);
        });
  }
}

bool FileSynchronizationDelegate::RenameRemoteFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Renaming remote file :" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for RenameRemoteFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for RenameRemoteFile operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for RenameRemoteFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for RenameRemoteFile operation.")) {
      return false;
    }
    const FileInformation serverFile = *file->Remote.GetCurrentFile();
    std::wstring localName = file->Local.GetCurrentFile()->GetFileName();

    frame.Listener()->BeforeRenameFile(folder, file, kLocalToRemote);
    ExceptionGenerator::Instance()->GenException(kGenRenameRemoteFile, serverFile.GetFileName());
    // The server may store the file under another name than the one sent.
    const FileInformation renamed = WhenNameTaken(
        [&] { return mServerHierarchy->Rename(serverFile, localName); },
        [&] {
          // The server's folder holds the name (another computer's item since
          // the local rename, or one in another letter case, which the
          // disk tells apart): the file takes a name free on both sides.
          localName = RenameToFreeName(frame, file, ServerFoldersForName(*folder, &serverFile))
                          .GetFileName();
          return mServerHierarchy->Rename(serverFile, localName);
        });
    file->OnRemoteRenameComplete(localName, renamed);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    return frame.Succeed([&] { frame.Listener()->AfterRenameFile(folder, file, kLocalToRemote); },
                         L"Renaming remote file Success:", FSA_RenameLocalFile,
                         &FileSynchronizationDelegate::RenameLocalFile);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to rename remote file (rethrow): ", L"Unable to rename remote file: ",
         L"Unable to rename remote file (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->RenameFileError(folder, file, kLocalToRemote, e);
        });
  }
}

}  // namespace ZEV
