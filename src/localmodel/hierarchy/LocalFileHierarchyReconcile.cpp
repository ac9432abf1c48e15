// The reconciliation of the disk with the LWV at the start of every pass:
// adds, renames and moves (LocalFileHierarchyAddPass.cpp); the scheduled
// selective-sync changes; deletes.

#include <dirent.h>

#include <filesystem>
#include <system_error>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/PassMemoryFile.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/hierarchy/LocalReconcilePass.h"
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"

namespace ZEV {

namespace {

// True when the folder can be listed. A folder that exists but cannot be
// read lists nothing, and its contents must not then count as deleted.
bool CanListFolder(const std::wstring& path) {
  DIR* dir = ::opendir(WideToUTF8(path).c_str());
  if (dir == nullptr) {
    return false;
  }
  ::closedir(dir);
  return true;
}

// Whether the recorded content of a folder may be recorded as deleted: it is
// selected. One whose deselection is pending stands on the disk with its
// content until the pass removes it (a removal that may be held back for
// passes), so what the user deletes there is a delete as anywhere else. Logs
// when not.
bool IsExaminedForDeletions(const FolderInformation& folder, const std::wstring& path) {
  if (folder.IsSelectedForSync()) {
    return true;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Folder not selected to sync. Skipping delete reconciliation for " << path << L"  "
                                                                                   << &folder);
  return false;
}

// A folder chosen again whose choice is not committed yet: the pass puts it back.
bool IsChosenAgain(const FolderInformation& folder) {
  return !folder.IsSelectedForSync() && folder.IsSelectionSwitchPending();
}

// Neither a regular file, a folder nor a symbolic link.
bool IsSpecialFile(const std::wstring& path) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(WideToUTF8(path), error).type();
  return !error && type != std::filesystem::file_type::regular &&
         type != std::filesystem::file_type::directory &&
         type != std::filesystem::file_type::symlink &&
         type != std::filesystem::file_type::not_found;
}

// Whether another recorded item stands at a recorded item's path: the file
// object there maps to another sync ID. One the map does not hold yet is
// taken for no other item.
bool IsTakenByAnother(LocalFileHierarchy& hierarchy, const std::wstring& syncID,
                      const std::wstring& path) {
  std::wstring idPath;
  std::wstring foundID;
  return hierarchy.GetMappingByFileObjectID(hierarchy.GetFileObjectID(path), idPath, foundID) &&
         foundID != syncID;
}

// A folder that took a file's name is not the file: the file is gone. So is
// a file whose name another recorded file took (the user deleted it and moved
// or renamed another one to its name): the first pass found that one by its
// file object, and nothing on disk is left of this one. Were it kept, every
// pass would try to carry out the server's delete of it and refuse to remove
// the other file. A content-less record is no delete: the agent took that
// copy off the disk itself (its folder is leaving the disk), and the server
// keeps the file. A pipe, socket or device at its path is not the file
// either: such items are never synchronised.
bool IsFileGone(LocalFileHierarchy& hierarchy, const FileInformation& file,
                const std::wstring& path) {
  if (IsContentLess(file)) {
    return false;
  }
  if (!ZEVFS::FileExists(path) || ZEVFS::IsDirectory(path) || IsSpecialFile(path)) {
    return true;
  }
  try {
    return IsTakenByAnother(hierarchy, file.GetFileID(), path);
  } catch (const FileNotFoundException&) {
    return true;  // gone since the look above
  }
}

// A file that took a folder's name is not the folder, nor is another folder
// that did: one moved there, or one the user made again under the name after
// renaming a folder above it (the first pass found it new, as the old ID path
// no longer leads to it). Were the old record kept, two folders would stand
// at one path, and what the server does to the old one would land in the new
// one. A folder whose file object cannot be read is taken for still there:
// recording it as deleted on a guess would give its content up.
// The scan never follows a symbolic link: what one leads to lies outside the
// tree, whatever it holds.
bool IsSymbolicLink(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::is_symlink(WideToUTF8(path), error);
}

bool IsFolderGone(LocalFileHierarchy& hierarchy, const FolderInformation& folder,
                  const std::wstring& path) {
  if (!ZEVFS::FileExists(path) || !ZEVFS::IsDirectory(path)) {
    return true;
  }
  try {
    return IsTakenByAnother(hierarchy, folder.GetFolderID(), path);
  } catch (const LocalFileIOException&) {
    return false;
  } catch (const LocalFileAccessDeniedException&) {
    return false;
  }
}

// Where what the last pass learned of the folder listings is kept: beside the
// local view, whose rows it describes.
std::wstring ListingMemoryPath(const std::vector<ITransactionalDatabase*>& databases) {
  if (databases.empty() || databases.front() == nullptr ||
      databases.front()->GetFilePath().empty()) {
    return std::wstring();
  }
  return databases.front()->GetFilePath() + L".listed";
}

}  // namespace

bool LocalFileHierarchy::Update(IAbortOperationCheck* abortCheck, bool useChangeList) {
  AutoPool pool;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Reconciling file system with LWV...");
  mSetLeavingByLastUpdate.clear();
  if (!mListingMemoryTried) {
    mListingMemoryTried = true;
    const std::vector<ITransactionalDatabase*> databases = GetRecordDatabases();
    std::string payload;
    std::chrono::system_clock::time_point lastFull;
    if (PassMemoryFile::Load(ListingMemoryPath(databases), databases, lastFull, payload) &&
        mListedFolders.Adopt(payload, lastFull, ListedFolders::Clock::now())) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Took the folder listings of the last pass: the local view is as it left it");
    }
  }
  mListedFolders.BeginReconciliation(mChangeListeners.TakeChanges(), !useChangeList,
                                     ListedFolders::Clock::now());
  try {
    ReconcileFileSystemWithLWV(mTopLevelFolder, mRootPath, abortCheck);
  } catch (...) {
    mListedFolders.EndReconciliation(false);
    throw;
  }
  mListedFolders.EndReconciliation(true);
  return true;
}

void LocalFileHierarchy::EndPass(bool succeeded) {
  mListedFolders.EndPass(succeeded);
  const std::vector<ITransactionalDatabase*> databases = GetRecordDatabases();
  std::string payload;
  std::chrono::system_clock::time_point lastFull;
  if (!succeeded || !mListedFolders.Save(payload, lastFull) ||
      !PassMemoryFile::Save(ListingMemoryPath(databases), databases, lastFull, payload)) {
    PassMemoryFile::Remove(ListingMemoryPath(databases));
  }
}

std::set<std::wstring> LocalFileHierarchy::GetFoldersSetLeavingByLastUpdate() {
  return mSetLeavingByLastUpdate;
}

void LocalFileHierarchy::CheckWorkspaceRoot(const std::wstring& rootPath) {
  // Every check here guards pass 3: a root that is gone, unreadable or
  // replaced by an empty folder (an unmounted volume leaves its empty mount
  // point behind) lists nothing, and everything recorded below it would be
  // taken for deleted on this side and then on the server.
  if (!ZEVFS::IsDirectory(rootPath)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] The workspace folder is missing: " << rootPath);
    throw ConfigurationException(IConfiguration::WorkspaceDoesNotExist);
  }
  if (!CanListFolder(rootPath)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] The workspace folder cannot be read: " << rootPath);
    throw ConfigurationException(IConfiguration::WorkspaceDoesNotExist);
  }
  const std::wstring objectID = GetFileObjectID(rootPath);
  if (objectID == mRootObjectID) {
    return;
  }
  std::vector<ZEVFS::FileSystemObject> entries;
  ZEVFS::GetFolderContents(rootPath, entries,
                           ZEVFS::IteratorFlags(ZEVFS::IteratorFlags::kIncludeZeroLengthFiles));
  std::vector<FolderInformation> folders;
  std::vector<FileInformation> files;
  GetSubfolders(mTopLevelFolder, folders);
  GetFiles(mTopLevelFolder, files);
  if (entries.empty() && (!folders.empty() || !files.empty())) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] The workspace folder was replaced by an empty folder (an unmounted "
                 L"volume?); nothing is recorded as deleted: "
                     << rootPath);
    throw ConfigurationException(IConfiguration::WorkspaceDoesNotExist);
  }
  // Another folder with content (a workspace moved or restored by copying):
  // its items are found by their ID paths. From now on the ID map knows it as the root.
  mRootObjectID = objectID;
  GetFileGUID(rootPath);
}

void LocalFileHierarchy::ReconcileFileSystemWithLWV(const FolderInformation& topFolder,
                                                    const std::wstring& rootPath,
                                                    IAbortOperationCheck* abortCheck) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Creating interprocess mutex");
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  ZEVMutexAutoLock lock(mutex, -1);

  CheckWorkspaceRoot(rootPath);

  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"LWV: Starting LWV transaction.");
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"LWV: Starting IDDB transaction.");
  DatabaseTransaction idTransaction(mIDDatabase.get());

  LocalReconcilePass pass;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Reconciling file system add, rename, moves with LWV...");
  ReconcileFileSystemAddRenameMoves(topFolder, pass, abortCheck);
  // Deletes are found before the waiting selection changes take effect: what
  // the user deleted while a folder was still selected is a delete, not the
  // removal of a folder leaving the disk (which only a later pass carries out).
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Reconciling file system deletes with LWV...");
  ReconcileFileSystemDeletes(pass, abortCheck);
  if (mWorkspaceOwner) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Scheduling folders for selective sync changes...");
    ReconcileScheduledSelectiveSyncFolders();
  }

  // The root may have gone while the passes ran; deletions found since then
  // must not be committed.
  CheckWorkspaceRoot(rootPath);
  // The ID map first: a crash between the two commits then leaves mappings whose view rows
  // the next update makes again under the same sync IDs. The other way round it would leave
  // view rows that no file object maps to, and the next update would give each of those items
  // a second row (a second folder of the same name to create on the server, for ever).
  idTransaction.Commit();
  lwvTransaction.Commit();
  mLastReconcileCounts.listed = pass.listedFolders;
  mLastReconcileCounts.kept = pass.keptFolders;
  mLastReconcileCounts.unchanged = pass.unchangedListings;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Reconciled the disk with the LWV: "
                   << pass.listedFolders << L" folders listed, " << pass.keptFolders
                   << L" kept unchanged since the last pass, " << pass.unchangedListings
                   << L" listed as the last pass left them");
}

void LocalFileHierarchy::ReconcileScheduledSelectiveSyncFolders() {
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  ZEVMutexAutoLock lock(mutex, -1);
  DatabaseTransaction transaction(mLWVDatabase.get());

  std::vector<SSSpec> entries;
  mLWVDatabase->GetScheduledSelectiveSyncFolders(entries);
  for (const SSSpec& entry : entries) {
    FolderInformation folder;
    if (!mLWVDatabase->GetFolderInformation(entry.FolderID, folder)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Could not schedule selective sync for folder " << entry.FolderID);
      continue;
    }
    const bool wanted = entry.Selected;
    const bool selected = folder.IsSelectedForSync();
    if (folder.IsSelectionSwitchPending()) {
      // A change is pending: the effective selection is !selected. Undo the
      // pending change by flipping SELECTED when the wanted state is the
      // committed one.
      if (selected && wanted) {
        folder.SetSelectedForSync(false);
      } else if (!selected && !wanted) {
        folder.SetSelectedForSync(true);
      }
    } else {
      folder.SetExtendedProperty(FOLDER_TOGGLE_SELECTED,
                                 selected != wanted ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE);
      // Selected in full up to now: what this update found gone below it,
      // the user deleted (no removal of it can have run yet).
      if (selected && !wanted) {
        mSetLeavingByLastUpdate.insert(folder.GetFolderID());
      }
    }
    mLWVDatabase->UpdateFolder(folder);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Scheduled folder " << L" for selective sync change: Sync turned "
                                      << (wanted ? L"1" : L"0") << folder.LogInfo());
  }
  // Only when something was scheduled: clearing the table writes its pages even when it is
  // empty, and a pass that changed nothing would then commit, flush and, at close, checkpoint
  // the local view for nothing. The read and the clear share this transaction's snapshot, so a
  // schedule that no read here saw is left for the next pass either way.
  if (!entries.empty()) {
    mLWVDatabase->RemoveScheduledSelectiveSyncFolders();
  }
  transaction.Commit();
}

// Pass 1 entered every folder on disk below the root and left as candidates
// the rows of those folders that no listed item took. Any other recorded item
// was found on disk by pass 1, or lies below a candidate folder (whose whole
// subtree the walk below examines), or below a folder that could not be read
// (which the walk would skip as well). So the candidates are examined here,
// each as the walk from the root would examine it: under a chain of selected
// folders, and recorded as deleted only when nothing exists at its path.
void LocalFileHierarchy::ReconcileFileSystemDeletes(const LocalReconcilePass& pass,
                                                    IAbortOperationCheck* abortCheck) {
  CheckAborted(abortCheck);
  if (!IsExaminedForDeletions(mTopLevelFolder, mRootPath)) {
    return;
  }
  std::map<std::wstring, std::wstring> examinedPaths;
  auto examinedPath = [&](const std::wstring& folderID) -> const std::wstring& {
    auto found = examinedPaths.find(folderID);
    if (found == examinedPaths.end()) {
      found = examinedPaths.emplace(folderID, ExaminedFolderPath(folderID)).first;
    }
    return found->second;
  };
  for (const std::wstring& id : pass.fileCandidates) {
    CheckAborted(abortCheck);
    FileInformation file;
    if (!pass.IsPending(id) || !mLWVDatabase->GetFileInformation(id, file)) {
      continue;
    }
    const std::wstring& folderPath = examinedPath(file.GetFolderID());
    if (folderPath.empty()) {
      continue;
    }
    const std::wstring filePath = folderPath + L"/" + file.GetFileName();
    if (IsFileGone(*this, file, filePath)) {
      ZEVLOG_WRITE(
          ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
          L"LWV detected file deleted. Removing file from LWV: " << filePath << L"  " << &file);
      mLWVDatabase->RemoveFile(file.GetFileID());
      RemoveID(file.GetFileID());
    }
  }
  for (const std::wstring& id : pass.folderCandidates) {
    CheckAborted(abortCheck);
    FolderInformation folder;
    if (!pass.IsPending(id) || !mLWVDatabase->GetFolderInformation(id, folder)) {
      continue;
    }
    const std::wstring& parentPath = examinedPath(folder.GetParentFolderID());
    if (!parentPath.empty()) {
      ReconcileFileSystemDeletes(folder, parentPath + L"/" + folder.GetFolderName(), abortCheck);
    } else {
      const std::wstring path = PathBelowFolderChosenAgain(folder);
      if (!path.empty()) {
        RejoinPutBack(folder, path);
      }
    }
  }
}

std::wstring LocalFileHierarchy::PathBelowFolderChosenAgain(const FolderInformation& folder) {
  std::vector<FolderInformation> chain;
  try {
    GetPathToFolder(folder, chain);
  } catch (const FileNotFoundException&) {
    return std::wstring();
  }
  std::wstring path = mRootPath;
  bool below = false;
  for (size_t i = 1; i < chain.size(); ++i) {
    below = below || (i + 1 < chain.size() && IsChosenAgain(chain[i]));
    path += L"/" + chain[i].GetFolderName();
  }
  return below ? path : std::wstring();
}

// A killed pass that was putting back a folder chosen again may have made,
// inside it, folders new on the server, recorded as selected. The deletes
// there wait for the choice to be committed, so one the user removed since
// would stay recorded as on the disk: nothing would make it again, and what
// the server moves into it would be fetched into a folder that is not there.
// With nothing at its place it rejoins the choice, and the pass puts it back
// with the rest; the server keeps it either way.
void LocalFileHierarchy::RejoinPutBack(const FolderInformation& folder, const std::wstring& path) {
  if (folder.IsSelectedForSync() && !folder.IsSelectionSwitchPending() &&
      !ZEVFS::FileExists(path)) {
    FolderInformation rejoined = folder;
    rejoined.SetSelectedForSync(false);
    rejoined.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_TRUE);
    mLWVDatabase->UpdateFolder(rejoined);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Folder made inside a folder chosen again is gone; it is put back with it: "
                     << path << L"  " << &rejoined);
  }
  std::vector<FolderInformation> subfolders;
  GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    RejoinPutBack(subfolder, path + L"/" + subfolder.GetFolderName());
  }
}

std::wstring LocalFileHierarchy::ExaminedFolderPath(const std::wstring& folderID) {
  FolderInformation folder;
  std::vector<FolderInformation> chain;
  try {
    if (!mLWVDatabase->GetFolderInformation(folderID, folder)) {
      return std::wstring();
    }
    GetPathToFolder(folder, chain);
  } catch (const FileNotFoundException&) {
    return std::wstring();  // not below the root: the walk would never reach it
  }
  // The root's own state is the record made at construction, as for the walk.
  std::wstring path = mRootPath;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) {
      path += L"/" + chain[i].GetFolderName();
    }
    if ((i > 0 && IsSymbolicLink(path)) ||
        !IsExaminedForDeletions(i == 0 ? mTopLevelFolder : chain[i], path)) {
      return std::wstring();
    }
  }
  if (!ZEVFS::FileExists(path) || !CanListFolder(path)) {
    return std::wstring();  // gone or unreadable since pass 1: the next pass looks again
  }
  return path;
}

void LocalFileHierarchy::ReconcileFileSystemDeletes(const FolderInformation& folder,
                                                    const std::wstring& path,
                                                    IAbortOperationCheck* abortCheck) {
  CheckAborted(abortCheck);
  if (!IsExaminedForDeletions(folder, path)) {
    if (IsChosenAgain(folder)) {
      RejoinPutBack(folder, path);
    }
    return;
  }
  // A link the user put where the folder was: its target is neither the
  // folder's content nor a sign that the content was deleted. The folder
  // leaves this disk's selection as it stands (said once, here); the server
  // keeps it and the link stays as it is.
  if (IsSymbolicLink(path)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] A symbolic link stands where the folder was. The folder is no longer "
                 L"synchronised on this computer: "
                     << path << L"  " << &folder);
    DeselectGoneFolder(folder);
    return;
  }
  const bool gone = IsFolderGone(*this, folder, path);
  // A folder whose deselection is pending may be gone through its own removal,
  // cut short before the records took it, or through the user: either way
  // nothing of it is left here to synchronise, and what the server holds in it
  // stays there. Its removal is recorded as done, so that no disk operation is
  // planned inside it.
  if (gone && folder.IsSelectionSwitchPending()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Folder leaving the disk is gone. Recording its removal for "
                     << path << L"  " << &folder);
    DeselectGoneFolder(folder);
    return;
  }
  std::wstring where = path;
  if (gone && !PutBackFolderHoldingDeselected(folder, where)) {
    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
        L"LWV detected folder deleted. Removing folder form LWV: " << path << L"  " << &folder);
    ForgetFolderAndChildren(folder);
    return;
  }
  if (!CanListFolder(where)) {
    // Its items cannot be looked at, which is not the same as gone.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] Folder cannot be read. Skipping delete reconciliation for "
                     << where << L"  " << &folder);
    return;
  }

  std::vector<FileInformation> files;
  GetFiles(folder, files);
  for (const FileInformation& file : files) {
    const std::wstring filePath = where + L"/" + file.GetFileName();
    if (IsFileGone(*this, file, filePath)) {
      ZEVLOG_WRITE(
          ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
          L"LWV detected file deleted. Removing file from LWV: " << filePath << L"  " << &file);
      mLWVDatabase->RemoveFile(file.GetFileID());
      RemoveID(file.GetFileID());
    }
  }
  std::vector<FolderInformation> subfolders;
  GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    ReconcileFileSystemDeletes(subfolder, where + L"/" + subfolder.GetFolderName(), abortCheck);
  }
}

namespace {

// Whether the folder holds, at any depth, what its user never had on this disk: a deselected
// folder, or a file record without content (a file the server moved in whose fetch has not
// happened yet). Deleting the folder is no delete of those.
bool HoldsWhatTheDiskNeverHad(LocalFileHierarchy& hierarchy, const FolderInformation& folder) {
  std::vector<FileInformation> files;
  hierarchy.GetFiles(folder, files);
  for (const FileInformation& file : files) {
    if (IsContentLess(file)) {
      return true;
    }
  }
  std::vector<FolderInformation> subfolders;
  hierarchy.GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    if (!subfolder.IsSelectedForSync() || HoldsWhatTheDiskNeverHad(hierarchy, subfolder)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The user deleted what the disk showed of the folder. Recording the folder as
// deleted would delete it on the server with the deselected folders and the
// files without content below it, which the user never had here; so it comes
// back empty, its files and other folders are found deleted one by one, and
// only those deletes reach the server.
bool LocalFileHierarchy::PutBackFolderHoldingDeselected(const FolderInformation& folder,
                                                        std::wstring& path) {
  if (!HoldsWhatTheDiskNeverHad(*this, folder)) {
    return false;
  }
  const std::wstring parentPath = ZEVFS::GetParentPath(path);
  try {
    // A file the user put in the folder's place keeps its name; the folder
    // comes back beside it under a free name, which then reaches the server
    // as a rename.
    const std::wstring name = FindUniqueName(parentPath, folder.GetFolderName(), L"");
    const std::wstring target = ZEVFS::AppendPath(parentPath, name);
    ReadOnlyFolderChainHandler unlocked(parentPath, *this);
    if (!ZEVFS::CreateFolder(target, false, false)) {
      return false;
    }
    LinkLWVIDWithFSID(folder.GetFolderID(), target);
    if (name != folder.GetFolderName()) {
      FolderInformation renamed = folder;
      renamed.SetFolderName(name);
      mLWVDatabase->UpdateFolder(renamed);
    }
    path = target;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not put back a deleted folder that holds deselected folders: "
                     << path << L" : error " << e);
    return false;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
               L"[LWV] Folder deleted on disk holds folders not selected for sync or files "
               L"not yet fetched; putting it back to keep them: "
                   << path << L"  " << &folder);
  return true;
}

void LocalFileHierarchy::DeselectGoneFolder(const FolderInformation& folder) {
  std::vector<FolderInformation> subfolders;
  GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    DeselectGoneFolder(subfolder);
  }
  DeselectFolders(folder);
}

void LocalFileHierarchy::ForgetFolderAndChildren(const FolderInformation& folder) {
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  DatabaseTransaction idTransaction(mIDDatabase.get());
  InternalForgetFolderAndChildren(folder);
  mLWVDatabase->RemoveFolder(folder.GetFolderID());
  lwvTransaction.Commit();
  idTransaction.Commit();
}

void LocalFileHierarchy::InternalForgetFolderAndChildren(const FolderInformation& folder) {
  std::vector<FolderInformation> subfolders;
  GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    InternalForgetFolderAndChildren(subfolder);
  }
  std::vector<FileInformation> files;
  GetFiles(folder, files);
  for (const FileInformation& file : files) {
    RemoveID(file.GetFileID());
  }
  RemoveID(folder.GetFolderID());
}

}  // namespace ZEV
