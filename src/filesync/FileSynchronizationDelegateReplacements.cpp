// A file deleted on one side while a folder of the same name appeared there:
// the folder's create, in the folder changes before the file phase, would
// find the name still taken (the server refuses it, the disk would give the
// folder another name). The file's delete, decided anyway for this pass, goes
// first. And a file made here under the name of a server folder that stays
// (each side made one under that name, or the folder is not chosen for this
// disk) goes up under a numbered name, as a conflict copy does; where that
// folder is chosen again for this disk, the file steps aside before the
// folder is put back in its place. A file the server renamed away from the
// name of a folder chosen again takes its new name here before the folder
// is put back, for the same reason.

#include "filesync/FileActionFrame.h"
#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/FreeName.h"
#include "filesync/NewFolderTakesName.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/FolderSynchronizationAction.h"

namespace ZEV {

namespace {

typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;

bool StandsOnPath(const FolderPath& path, const FolderPtr& folder) {
  for (const FolderPtr& element : path) {
    if (element == folder) {
      return true;
    }
  }
  return false;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CaseInsensitiveCompare(a, b) == 0;
}

// Whether a server folder of folder that is not being deleted there holds
// `name`.
bool ServerFolderHoldsName(const SynchronizedFolder& folder, const std::wstring& name) {
  const FolderInformation* serverFolder = folder.RemoteCheckpoint.GetCurrentFolder();
  for (const FolderPtr& child : folder.Subfolders) {
    const FolderInformation* server = child->RemoteCheckpoint.GetCurrentFolder();
    if (server != nullptr && (child->SyncActions & FSA_DeleteRemoteFolder) == 0 &&
        server->GetParentFolderID() == serverFolder->GetFolderID() &&
        SameName(server->GetFolderName(), name)) {
      return true;
    }
  }
  return false;
}

// Whether a child of folder, chosen again for this disk, is to be put back
// there under `name`. A folder renamed on the server while it was not held
// takes the rename before it is put back, so it comes under the server's name.
bool ChosenFolderTakesName(const SynchronizedFolder& folder, const std::wstring& name) {
  for (const FolderPtr& child : folder.Subfolders) {
    const FolderInformation* local = child->LocalCheckpoint.GetCurrentFolder();
    if (local == nullptr || (child->SyncActions & FSA_SelectiveSyncCreate) == 0) {
      continue;
    }
    const FolderInformation* server = child->RemoteCheckpoint.GetCurrentFolder();
    const FolderInformation& putAs =
        (child->SyncActions & FSA_RenameLocalFolder) != 0 && server != nullptr ? *server : *local;
    if (SameName(putAs.GetFolderName(), name)) {
      return true;
    }
  }
  return false;
}

// Whether the local rename of a file whose actions are `actions` may run
// before the folder changes: a rename from the server that no other action
// of the record has to precede. The content goes either way afterwards under
// the new name.
bool LocalRenameMayGoFirst(std::uint64_t actions) {
  const std::uint64_t alongside = FSA_UploadModifiedFile | FSA_DownloadModifiedFile;
  return (actions & FSA_RenameLocalFile) != 0 &&
         (actions & ~(FSA_RenameLocalFile | alongside)) == 0;
}

bool PathBeingDeleted(const FolderPath& path) {
  for (const FolderPtr& element : path) {
    if ((element->SyncActions & (FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder)) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool FileSynchronizationDelegate::DeleteFilesReplacedByFolders(FolderPath& path) {
  const FolderPtr folder = path.back();
  bool result = true;
  if (folder->LocalCheckpoint.GetCurrentFolder() == nullptr ||
      folder->RemoteCheckpoint.GetCurrentFolder() == nullptr || PathBeingDeleted(path)) {
    return result;
  }
  for (size_t i = 0; i < folder->Files.size(); ++i) {
    StackAutoPool pool;
    const FilePtr file = folder->Files[i];
    CheckAborted();
    // Only a record whose one action is the delete: nothing else of it has to
    // come first.
    const std::uint64_t actions = GetFileSynchronizationActions(path, file);
    const FileInformation* serverFile = file->Remote.GetCurrentFile();
    const FileInformation* localFile = file->Local.GetCurrentFile();
    bool (FileSynchronizationDelegate::*remove)(FolderPath&, FilePtr) = nullptr;
    if (actions == FSA_DeleteRemoteFile && serverFile != nullptr &&
        NewFolderTakesName(*folder, &SynchronizedFolder::RemoteCheckpoint,
                           &SynchronizedFolder::LocalCheckpoint, serverFile->GetFileName())) {
      remove = &FileSynchronizationDelegate::DeleteRemoteFile;
    } else if (actions == FSA_DeleteLocalFile && localFile != nullptr &&
               NewFolderTakesName(*folder, &SynchronizedFolder::LocalCheckpoint,
                                  &SynchronizedFolder::RemoteCheckpoint,
                                  localFile->GetFileName())) {
      remove = &FileSynchronizationDelegate::DeleteLocalFile;
    }
    if (remove == nullptr) {
      if ((actions & FSA_UploadNewFile) != 0 && localFile != nullptr &&
          ChosenFolderTakesName(*folder, localFile->GetFileName())) {
        file->SyncActions = actions;
        if (!RenameNewFileAside(path, file)) {
          result = false;
        }
      } else if (LocalRenameMayGoFirst(actions) && localFile != nullptr && serverFile != nullptr &&
                 !SameName(localFile->GetFileName(), serverFile->GetFileName()) &&
                 ChosenFolderTakesName(*folder, localFile->GetFileName())) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                     L"=== Renaming file ahead of the folder chosen again that takes its name "
                         << file);
        file->SyncActions = actions;
        if (!RenameLocalFile(path, file)) {
          result = false;
        }
      }
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"=== Deleting file ahead of the folder that takes its name " << file);
    file->SyncActions = actions;
    if (!(this->*remove)(path, file)) {
      result = false;
    }
  }
  for (const FolderPtr& subfolder : folder->Subfolders) {
    if (StandsOnPath(path, subfolder)) {
      continue;
    }
    path.push_back(subfolder);
    const bool subfolderResult = DeleteFilesReplacedByFolders(path);
    path.pop_back();
    result = result && subfolderResult;
  }
  return result;
}

bool FileSynchronizationDelegate::RenameNewFileAside(FolderPath& path, FilePtr file) {
  const FolderPtr folder = path.back();
  const FileInformation* local = file->Local.GetCurrentFile();
  const FolderInformation* localFolder = folder->LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* serverFolder = folder->RemoteCheckpoint.GetCurrentFolder();
  if (local == nullptr || localFolder == nullptr || serverFolder == nullptr ||
      (!ServerFolderHoldsName(*folder, local->GetFileName()) &&
       !ChosenFolderTakesName(*folder, local->GetFileName()))) {
    return true;
  }
  ZEVLOG_WRITE(
      ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
      L"Renaming new file aside from a server folder of its name:" << file->LogSyncActions());
  FileActionFrame frame(*this, path, file);
  // Once the search has found the name, the rename raises its own error
  // event; what fails before it (an abort, no free name) is reported here.
  bool nameFound = false;
  try {
    CheckAborted();
    RenameAside(frame, file, [&](const FileInformation& localFile) {
      const std::wstring freeName =
          FirstFreeName(localFile.GetFileName(), true, [&](const std::wstring& candidate) {
            return !mLocalHierarchy->IsUniqueName(*localFolder, candidate) ||
                   !mServerHierarchy->IsUniqueName(*serverFolder, candidate);
          });
      nameFound = true;
      return freeName;
    });
    frame.Closed();
    return true;
  } catch (...) {
    return frame.LocalLadder(
        {L"Unable to rename new file aside (rethrow): ", L"Unable to rename new file aside : ",
         L"Unable to rename new file aside (return false): "},
        [&](const std::exception& e) {
          if (!nameFound) {
            frame.Listener()->RenameFileError(folder, file, kRemoteToLocal, e);
          }
        });
  }
}

}  // namespace ZEV
