// The move handlers: a server-side move carried to the disk (or only to the
// local view's record), a local move carried to the server, and a local move
// out of a read-only folder undone.
//
// A moved file is one record in the Files of the folder it left and of the
// folder it reached; each handler acts in one of them only and answers false
// in the other without doing anything.

#include "filesync/FileActionFrame.h"
#include "filesync/FreeName.h"
#include "foundation/ExceptionGenerator.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

namespace {

// Logs that the handler met the record in the folder the file left.
bool InSourceFolder(const wchar_t* phrase, const boost::shared_ptr<SynchronizedFile>& file) {
  // Callers reach this after finding that the folder isn't the one they act in. Some of them also
  // come here when a state they need is null, so the message can appear for a record that is
  // merely incomplete.
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               phrase << L": Detected processing of file move in source SynchronizedFolder. "
                         L"Aborting  move and returning false.  "
                      << std::endl
                      << file);
  // The fixed answer lets a handler log and leave in one return statement. In the execution walk a
  // false clears `ok`, so the gated rows that follow are skipped for this record and the pass as a
  // whole reports failure.
  return false;
}

// Whether the folder is where the server now holds the file.
bool HoldsServerFile(const SynchronizedFolder& folder, const SynchronizedFile& file) {
  // With the file's remote Current in folder B, the folder whose remote Current has B's ID answers
  // true and the folder the file left answers false.
  const FolderInformation* remoteFolder = folder.RemoteCheckpoint.GetCurrentFolder();
  // The local folder is tested too because both callers dereference it later as the target of the
  // move, with no further check of their own.
  return folder.LocalCheckpoint.GetCurrentFolder() != nullptr && remoteFolder != nullptr &&
         file.Remote.GetCurrentFile() != nullptr &&
         file.Remote.GetCurrentFile()->GetFolderID() == remoteFolder->GetFolderID();
}

}  // namespace

// Follows a server-side move by giving the file a new parent through SetFileParent, where
// MoveLocalFile calls Move. Both act in the folder the server names, but this handler's row is
// gated, so an earlier failure on the same record keeps it from running.
bool FileSynchronizationDelegate::SetLocalFileParent(FolderPath& path, FilePtr file) {
  const wchar_t* const phrase = L"Setting local file parent";
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, phrase << L":" << file->LogSyncActions());
  // Built ahead of the try block so that the catch below can still hand the exception to it.
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    // Stands inside the try so that whatever it throws leaves through the ladder like any other
    // failure.
    CheckAborted();
    if (!HoldsServerFile(*folder, *file)) {
      return InSourceFolder(phrase, file);
    }
    // The completion copies both Last states; without one nothing may start.
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for SetLocalFileParent operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for SetLocalFileParent operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for SetLocalFileParent operation.")) {
      return false;
    }
    // Taken by value, since the completion below updates the record this would otherwise point
    // into.
    const FileInformation localFile = *file->Local.GetCurrentFile();

    // Sent only once all preconditions hold, so the early returns above leave no Before event
    // without its counterpart.
    frame.Listener()->BeforeLocalFileSetParent(folder, file);
    // An exception generated here falls after the Before event and ahead of the change, so the
    // error path runs with the file's parent still as it was.
    ExceptionGenerator::Instance()->GenException(kGenLocalFileSetParent, localFile.GetFileName());
    const FileInformation moved =
        mLocalHierarchy->SetFileParent(localFile, *folder->LocalCheckpoint.GetCurrentFolder());
    // Has to precede CorrelateFiles, which reads the Last states this call brings up to date; in
    // the other order sync.db would store the pair from before the move.
    file->OnLocalSetParentComplete(moved);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    // Sent directly, where the other three handlers pass their After event to Succeed as a
    // callback.
    frame.Listener()->AfterLocalFileSetParent(folder, file);
    frame.Closed();
    // The actions stay as decided: the walk's later rows still read them.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Setting local file parent Success:" << file->LogSyncActions());
    return true;
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to set file parent (rethrow): ", L"Unable to set file parent : ",
         L"Unable to set file parent (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->LocalFileSetParentError(folder, file, e);
        });
  }
}

// Undoes a local move: the local Last still names the folder the file came from, and the local
// Current is moved back there. With Last in folder A and Current in B, the handler acts while the
// walk is in B and moves the file to A.
bool FileSynchronizationDelegate::MoveLocalFileBack(FolderPath& path, FilePtr file) {
  const wchar_t* const phrase = L"Moving local content file back";
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, phrase << L":" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  // Shared by the failed folder lookup and the ladder, so both report the same event in the same
  // direction.
  const auto error = [&](const std::exception& e) {
    frame.Listener()->MoveFileBackError(folder, file, kRemoteToLocal, e);
  };
  try {
    CheckAborted();
    const FolderInformation* localFolder = folder->LocalCheckpoint.GetCurrentFolder();
    const FileInformation* localCurrent = file->Local.GetCurrentFile();
    // The acting folder is the one where the disk holds the file now, unlike HoldsServerFile,
    // which goes by the server's side. The local Last is required because its folder ID is the
    // only source for the way back.
    if (localFolder == nullptr || folder->RemoteCheckpoint.GetCurrentFolder() == nullptr ||
        localCurrent == nullptr || file->Local.GetLastFile() == nullptr ||
        file->Remote.GetCurrentFile() == nullptr ||
        localCurrent->GetFolderID() != localFolder->GetFolderID()) {
      return InSourceFolder(phrase, file);
    }
    if (!frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for MoveLocalFileBack operation.")) {
      return false;
    }
    // Both states are copied before the completion rewrites the record; `localCurrent` points into
    // it.
    const FileInformation localFile = *localCurrent;
    const FileInformation localLast = *file->Local.GetLastFile();

    FolderInformation original;
    // Only a missing original folder is settled here, with an error event and false. Any other
    // exception from the lookup goes on to the outer catch and its ladder.
    try {
      original = mLocalHierarchy->GetFolderInformationByID(localLast.GetFolderID());
    } catch (const FileNotFoundException& e) {
      ZEVLOG_WRITE(
          ZEVLOG::kError, ZEVLOG::kSyncEngine,
          L"Original folder doesn't exist for local file move back operation: " << &localLast);
      // This error event comes without a BeforeMoveFileBack, because the lookup is done before
      // that event is sent.
      error(e);
      return false;
    }

    frame.Listener()->BeforeMoveFileBack(folder, file, kRemoteToLocal);
    ExceptionGenerator::Instance()->GenException(kGenLocalFileMoveBack, localFile.GetFileName());
    const FileInformation moved = mLocalHierarchy->Move(localFile, original);
    file->OnLocalMoveBackComplete(moved);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    // Zero and null mean that no follow-up handler is named, unlike in the two plain moves below.
    return frame.Succeed([&] { frame.Listener()->AfterMoveFileBack(folder, file, kRemoteToLocal); },
                         L"Moving local content file back Success:", 0, nullptr);
  } catch (...) {
    return frame.LocalLadder({L"Unable to move local content file back (rethrow): ", nullptr,
                              L"Unable to move local content file back (return false): "},
                             error);
  }
}

// Carries a server-side move to the disk: the walk must be in the folder that holds the file on
// the server, and that folder's local Current is the target.
bool FileSynchronizationDelegate::MoveLocalFile(FolderPath& path, FilePtr file) {
  const wchar_t* const phrase = L"Moving local file";
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, phrase << L":" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    if (!HoldsServerFile(*folder, *file)) {
      return InSourceFolder(phrase, file);
    }
    if (!frame.Require(file->Local.GetCurrentFile(),
                       L"Local file does not exist for MoveLocalFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for MoveLocalFile operation.") ||
        !frame.Require(file->Remote.GetLastFile(),
                       L"Remote last file does not exist for MoveLocalFile operation.")) {
      return false;
    }
    const FileInformation localFile = *file->Local.GetCurrentFile();

    frame.Listener()->BeforeMoveFile(folder, file, kRemoteToLocal);
    ExceptionGenerator::Instance()->GenException(kGenMoveLocalFile, localFile.GetFileName());
    // The target pointer is known to be non-null here, as HoldsServerFile has tested it.
    const FileInformation moved =
        mLocalHierarchy->Move(localFile, *folder->LocalCheckpoint.GetCurrentFolder());
    file->OnLocalMoveComplete(moved);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    // Names RenameRemoteFile as the follow-up for a file that also needs a rename. Its row stands
    // before this one in kHandlerRows, so the walk's loop would not come back to it for this
    // record.
    return frame.Succeed([&] { frame.Listener()->AfterMoveFile(folder, file, kRemoteToLocal); },
                         L"Moving local file Success:", FSA_RenameRemoteFile,
                         &FileSynchronizationDelegate::RenameRemoteFile);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to move local file (rethrow): ", L"Unable to move local file : ",
         L"Unable to move local file (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->MoveFileError(folder, file, kRemoteToLocal, e);
        });
  }
}

// Carries a local move to the server: the acting folder is where the local Current lies, and its
// remote counterpart is the target. When the name is taken there, the file is renamed on the
// server first and then moved.
bool FileSynchronizationDelegate::MoveRemoteFile(FolderPath& path, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Moving remote file:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  const boost::shared_ptr<SynchronizedFolder>& folder = frame.Folder();
  try {
    CheckAborted();
    const FolderInformation* localFolder = folder->LocalCheckpoint.GetCurrentFolder();
    const FileInformation* localCurrent = file->Local.GetCurrentFile();
    // A missing remote Last is answered here like the source folder, with a log line and false,
    // whereas the other three handlers report it through Require.
    if (localFolder == nullptr || folder->RemoteCheckpoint.GetCurrentFolder() == nullptr ||
        localCurrent == nullptr || file->Remote.GetLastFile() == nullptr ||
        localCurrent->GetFolderID() != localFolder->GetFolderID()) {
      return InSourceFolder(L"Moving remote file", file);
    }
    // The completion copies the local Last as well.
    if (!frame.Require(file->Remote.GetCurrentFile(),
                       L"Remote file does not exist for MoveRemoteFile operation.") ||
        !frame.Require(file->Local.GetLastFile(),
                       L"Local last file does not exist for MoveRemoteFile operation.")) {
      return false;
    }
    // This copy and the target are used by both callbacks below. They must keep their values while
    // the renaming callback changes the record.
    const FileInformation serverFile = *file->Remote.GetCurrentFile();
    const FolderInformation target = *folder->RemoteCheckpoint.GetCurrentFolder();

    // Sent once, outside WhenNameTaken, so a move that needs the rename first still shows the
    // listener a single Before and After pair.
    frame.Listener()->BeforeMoveFile(folder, file, kLocalToRemote);
    ExceptionGenerator::Instance()->GenException(kGenMoveRemoteFile, serverFile.GetFileName());
    const FileInformation moved = WhenNameTaken(
        [&] { return mServerHierarchy->Move(serverFile, target); },
        [&] {
          // The target holds the name (another computer put a file there
          // meanwhile, or one in another letter case, which the disk tells
          // apart): the file takes a name free on both sides, on the
          // server before it moves there (the move keeps the name).
          const std::wstring name =
              RenameToFreeName(frame, file, ServerFoldersForName(*folder, &serverFile))
                  .GetFileName();
          // For example, a file "a.txt" moved to a folder that already holds "a.txt" gets its free
          // name while still in its old folder, where the rename cannot collide with the target's
          // file.
          const FileInformation renamed = mServerHierarchy->Rename(serverFile, name);
          file->OnRemoteRenameComplete(name, renamed);
          // The pair is stored between the two server calls, so if the second Move throws, sync.db
          // already knows the file under its new name.
          mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                       *file->Remote.GetLastFile());
          // Moves the record returned by the rename, since `serverFile` still carries the old
          // name.
          return mServerHierarchy->Move(renamed, target);
        });
    // Both ways through WhenNameTaken end here, each with the server's record after the move.
    file->OnRemoteMoveComplete(moved);
    mFileSynchronizationDatabase->CorrelateFiles(*file->Local.GetLastFile(),
                                                 *file->Remote.GetLastFile());
    // The follow-up mirrors MoveLocalFile: after a move to the server, a rename still due is one
    // on the local side.
    return frame.Succeed([&] { frame.Listener()->AfterMoveFile(folder, file, kLocalToRemote); },
                         L"Moving remote file Success:", FSA_RenameLocalFile,
                         &FileSynchronizationDelegate::RenameLocalFile);
  } catch (...) {
    return frame.NetworkLadder(
        {L"Unable to move remote file (rethrow): ", L"Unable to move remote file : ",
         L"Unable to move remote file (return false): "},
        [&](const std::exception& e) {
          frame.Listener()->MoveFileError(folder, file, kLocalToRemote, e);
        });
  }
}

}  // namespace ZEV
