// The conflict handlers: a file changed on both sides since the last pass.
// Identical content is only recorded as synchronised; otherwise both versions
// are kept on both sides.

#include <string>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/make_shared.hpp>

#include "filesync/FileActionFrame.h"
#include "filesync/FreeName.h"
#include "foundation/FileSystemQueries.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

using ZEV::operator<<;

namespace {

// What the server did to the file's name and folder, still to be carried out here.
const std::uint64_t kServerPlacementBits = FSA_RenameLocalFile | FSA_MoveLocalFile |
                                           FSA_SelectiveSyncFileSetParent |
                                           FSA_SelectiveSyncFileDelete;

// Failures of a conflict handler: those of the network ladder, and a full
// quota, which the upload let through to end the pass, leaves as well.
bool ConflictLadder(FileActionFrame& frame, const LadderTexts& texts) {
  try {
    throw;
  } catch (const InsufficientStorageException& e) {
    frame.LogFailure(texts.rethrow, e);
    throw;
  } catch (...) {
    return frame.NetworkLadder(texts, nullptr);
  }
}

}  // namespace

// Sizes come first; the local file is read only when the server knows an MD5
// to compare it with. MD5 texts are hexadecimal, and the letter case of their
// digits carries no meaning.
bool FileSynchronizationDelegate::HaveSameContent(const FileInformation& mine,
                                                  const FileInformation& theirs) {
  if (mine.GetFileSize() != theirs.GetFileSize()) {
    return false;
  }
  const std::wstring serverHash = mServerHierarchy->GetFileMD5Hash(theirs);
  if (serverHash.empty()) {
    return false;
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"Detected same local and remote file sizes: Checking MD5 hash");
  return boost::algorithm::iequals(mLocalHierarchy->GetFileMD5Hash(mine), serverHash);
}

// The server keeps a conflicting upload as a file of its own under a numbered
// name of the file's, in the same folder.
const FileInformation* FileSynchronizationDelegate::ServerCopyOfLocalEdit(
    const SynchronizedFolder& folder, const SynchronizedFile& file) {
  const FileInformation& local = *file.Local.GetCurrentFile();
  const FileInformation* serverLast = file.Remote.GetLastFile();
  const FileInformation* serverCurrent = file.Remote.GetCurrentFile();
  for (const FilePtr& other : folder.Files) {
    const FileInformation* candidate = other->Remote.GetCurrentFile();
    if (candidate != nullptr &&
        (serverCurrent == nullptr || candidate->GetFileID() != serverCurrent->GetFileID()) &&
        candidate->GetFileSize() == local.GetFileSize() &&
        (IsNumberedName(candidate->GetFileName(), local.GetFileName()) ||
         (serverLast != nullptr &&
          IsNumberedName(candidate->GetFileName(), serverLast->GetFileName()))) &&
        HaveSameContent(local, *candidate)) {
      return candidate;
    }
  }
  return nullptr;
}

bool FileSynchronizationDelegate::EditKeptAfterServerDelete(const FolderPath& path,
                                                            const SynchronizedFile& file) {
  if (path.empty() || !path.back() || !file.Remote.IsDeleted() || !file.Local.IsModified() ||
      file.Local.IsMoved() || file.Local.GetCurrentFile() == nullptr) {
    return false;
  }
  const SynchronizedFolder& folder = *path.back();
  const FolderInformation* localFolder = folder.LocalCheckpoint.GetCurrentFolder();
  if (localFolder == nullptr || !folder.LocalCheckpoint.IsSelectedForSync() ||
      file.Local.GetCurrentFile()->GetFolderID() != localFolder->GetFolderID()) {
    return false;
  }
  try {
    if (const FileInformation* copy = ServerCopyOfLocalEdit(folder, file)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"The server keeps this edit already as "
                       << copy->GetFileName() << L"; not sending it again: " << file.LogInfo());
      return true;
    }
  } catch (const std::exception& e) {
    // The upload that follows meets the same failure and reports it.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"Could not compare the local edit with the server's copies: " << e);
  }
  return false;
}

// Only the content is settled: the stored server name and folder stay as they
// were, so a rename or move the server made still follows, each step recorded
// only once done (a placement still pending is decided again after each of
// them).
void FileSynchronizationDelegate::CorrelateIdentical(const FileActionFrame& frame, FolderPath& path,
                                                     const FilePtr& file, bool isNew) {
  const std::uint64_t placement = file->SyncActions & kServerPlacementBits;
  file->OnContentCorrelated();
  mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                               *file->Remote.GetLastFile());
  if (mTransferStrategy) {
    mTransferStrategy->ForgetTransfer(file->Local.GetLastFile()->GetFileID());
    mTransferStrategy->ForgetTransfer(file->Remote.GetLastFile()->GetFileID());
  }
  file->SyncActions = GetFileSynchronizationActions(path, file) | placement;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Identical files detected. Correlated files in sync database." << file);
  frame.Listener()->OnFileCorrelated(frame.Folder(), file, isNew);
}

bool FileSynchronizationDelegate::HandleConflictingNewFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"HandleConflictingNewFile:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for HandleConflictingNewFile operation.") ||
        !frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for HandleConflictingNewFile operation.")) {
      return false;
    }
    // A pass that ended between recording a server file in a folder not
    // selected for sync and pairing it leaves a local row with no bytes on
    // disk: it stands for that same server file and has nothing of its own.
    // Comparing contents would fail on the missing file for ever.
    if (!folder->LocalCheckpoint.IsSelectedForSync() &&
        !ZEVFS::FileExists(mLocalHierarchy->GetPathForFile(*file->Local.GetCurrentFile()))) {
      CorrelateIdentical(frame, path, file, true);
      return true;
    }
    if (HaveSameContent(*file->Local.GetCurrentFile(), *file->Remote.GetCurrentFile())) {
      CorrelateIdentical(frame, path, file, true);
      return true;
    }

    // The split: the server's file comes down later in this walk under its
    // own name, so the local one goes up under a name that is free on both
    // sides (the server refuses a taken one).
    const auto download = boost::make_shared<SynchronizedFile>();
    download->Remote = file->Remote;
    download->SyncActions = GetFileSynchronizationActions(path, download);
    const std::wstring serverFileID = file->Remote.GetCurrentFile()->GetFileID();
    file->Remote.Clear();

    if (const FolderInformation* serverFolder = folder->RemoteCheckpoint.GetCurrentFolder()) {
      RenameToFreeName(frame, file, {*serverFolder});
    }

    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
        L"Splitting SyncFile into upload and download SyncFiles. Upload SyncFile: " << file);
    const bool ok = UploadNewFile(path, file);
    if (ok) {
      const FileInformation* uploaded = file->Remote.GetCurrentFile();
      if (uploaded != nullptr && uploaded->GetFileID() == serverFileID) {
        // Two local files would pair with one server file.
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                     L"The upload answered with the server file it was split from; not "
                     L"scheduling its download: "
                         << download);
      } else {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                     L"Upload successful. Scheduling download Syncfile: " << download);
        folder->Files.push_back(download);
      }
    }
    return ok;
  } catch (...) {
    return ConflictLadder(frame,
                          {L"Unable to handle conflicting new file: Exception (rethrow): ",
                           L"Unable to handle conflicting new file: Exception : ",
                           L"Unable to handle conflicting new file: Exception (return false): "});
  }
}

bool FileSynchronizationDelegate::HandleConflictingModifiedFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"HandleConflictingModifiedFile:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  try {
    CheckAborted();
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for HandleConflictingModifiedFile operation.") ||
        !frame.Require(
            file->Remote.GetCurrentFile(),
            L"Remote file does not exist for HandleConflictingModifiedFile operation.")) {
      return false;
    }
    if (HaveSameContent(*file->Local.GetCurrentFile(), *file->Remote.GetCurrentFile())) {
      CorrelateIdentical(frame, path, file, false);
      return true;
    }
    if (const FileInformation* copy = ServerCopyOfLocalEdit(*frame.Folder(), *file)) {
      // A pass that ended after the server kept this edit as a copy, before
      // the answer came, left the edit on the server: sending it again would
      // only add a second copy. What is left of the conflict is the server's
      // version under the name, over exactly the bytes the copy holds; the
      // copy comes down as a file of its own.
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"The server keeps this edit already as " << copy->GetFileName()
                                                             << L"; taking the server's version:"
                                                             << file->LogSyncActions());
      const FileInformation edited = *file->Local.GetCurrentFile();
      if (mTransferStrategy) {
        mTransferStrategy->ForgetTransfer(edited.GetFileID());
      }
      file->Local.SetLastFile(&edited);
      return DownloadModifiedFile(path, file);
    }
    // A server copy changed since the last pass makes the upload a new
    // server file, and the upload schedules the server's version beside it.
    return UploadModifiedFile(path, file);
  } catch (...) {
    return ConflictLadder(
        frame, {L"Unable to handle conflicting modified file: Exception (rethrow): ",
                L"Unable to handle conflicting modified file: Exception: ",
                L"Unable to handle conflicting modified file: Exception (return false): "});
  }
}

}  // namespace ZEV
