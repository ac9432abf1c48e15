// The reconciliation of the disk with the LWV at the start of every pass:
// adds, renames and moves; the scheduled selective-sync changes; deletes.

#include <dirent.h>

#include "foundation/FileSystem.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/LocalFileHierarchy.h"

namespace ZEV {

namespace {

// Brings the records into line with the disk in one locked pass. Update starts it: the root is
// checked, a first walk follows the disk and records what is there, scheduled selection changes
// are applied for the workspace owner, and a second walk follows the records and drops what is
// gone. Both databases are held in transactions around the walks and committed after a second root
// check, so an abort or a failed record leaves before either commit. Aborting is asked for on
// entering each folder; a null check object means the pass cannot be aborted.
void CheckAborted(IAbortOperationCheck* abortCheck) {
  if (abortCheck != nullptr && abortCheck->IsAborted()) {
    throw OperationAbortedException();
  }
}

// True when the folder can be listed. A folder that exists but cannot be
// read lists nothing, and its contents must not then count as deleted.
bool CanListFolder(const std::wstring& path) {
  DIR* dir = ::opendir(WideToUTF8(path).c_str());
  // Any opendir failure gives false, be it a missing path, a lack of permission, a plain file or
  // no free descriptor. False therefore never proves that the folder is gone.
  if (dir == nullptr) {
    return false;
  }
  ::closedir(dir);
  return true;
}

}  // namespace

// True is the only result: an abort, an unusable root or an item that cannot be reconciled leaves
// as an exception. The second argument is ignored, so each call walks the whole tree.
bool LocalFileHierarchy::Update(IAbortOperationCheck* abortCheck, bool /*useChangeList*/) {
  AutoPool pool;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Reconciling file system with LWV...");
  ReconcileFileSystemWithLWV(mTopLevelFolder, mRootPath, abortCheck);
  return true;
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
  // The same folder as before may be empty: the user emptied it, and its deletes are real. Only a
  // root with another ID needs the comparison with the records below.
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
  // Both halves are needed. No entries on disk with three recorded files is refused, while no
  // entries with nothing recorded is simply an empty workspace and passes. The root's direct
  // children are enough to ask for, since anything deeper hangs below one of them.
  if (entries.empty() && (!folders.empty() || !files.empty())) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] The workspace folder was replaced by an empty folder (an unmounted "
                 L"volume?); nothing is recorded as deleted: "
                     << rootPath);
    throw ConfigurationException(IConfiguration::WorkspaceDoesNotExist);
  }
  // Another folder with content (a workspace moved or restored by copying):
  // its items are found by their ID paths.
  mRootObjectID = objectID;
}

void LocalFileHierarchy::ReconcileFileSystemWithLWV(const FolderInformation& topFolder,
                                                    const std::wstring& rootPath,
                                                    IAbortOperationCheck* abortCheck) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Creating interprocess mutex");
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  // Declared before the transactions, so it is destroyed after them: on an exception both
  // transactions end while the lock is still held.
  ZEVMutexAutoLock lock(mutex, -1);

  CheckWorkspaceRoot(rootPath);

  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"LWV: Starting LWV transaction.");
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"LWV: Starting IDDB transaction.");
  DatabaseTransaction idTransaction(mIDDatabase.get());

  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Reconciling file system add, rename, moves with LWV...");
  ReconcileFileSystemAddRenameMoves(topFolder, abortCheck);
  // This has to run before the delete walk, which reads the subfolder records again and skips
  // those marked here as about to change.
  if (mWorkspaceOwner) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Scheduling folders for selective sync changes...");
    ReconcileScheduledSelectiveSyncFolders();
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Reconciling file system deletes with LWV...");
  ReconcileFileSystemDeletes(topFolder, rootPath, abortCheck);

  // The root may have gone while the passes ran; deletions found since then
  // must not be committed.
  CheckWorkspaceRoot(rootPath);
  lwvTransaction.Commit();
  idTransaction.Commit();
}

// Records a folder before its files and subfolders, so parents are handled first on the way down.
// One item that cannot be reconciled ends the whole pass, which keeps the delete walk from running
// on half-updated records.
void LocalFileHierarchy::ReconcileFileSystemAddRenameMoves(const FolderInformation& folder,
                                                           IAbortOperationCheck* abortCheck) {
  CheckAborted(abortCheck);
  FolderInformation lwvFolder;
  if (!ReconcileLWVFolderInfoWithFileSysFolderInfo(lwvFolder, folder)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Unable to reconcile folder information for path:"
                     << GetPathForFolder(folder) << L" , parentFolder:" << &folder);
    throw LWVReconciliationException();
  }

  std::vector<FileInformation> files;
  GetFilesInFileSystem(folder, files);
  for (const FileInformation& file : files) {
    FileInformation lwvFile;
    if (!ReconcileLWVFileInfoWithFileSysFileInfo(lwvFile, file)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Unable to reconcile file information for path:"
                       << GetPathForFile(file) << L" , parentFolder: " << &folder << L", File: "
                       << &file);
      throw LWVReconciliationException();
    }
  }

  std::vector<FolderInformation> subfolders;
  GetSubfoldersInFileSystem(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    // A record that could not be built (the folder vanished) has empty IDs.
    if (!subfolder.GetFolderID().empty() && !subfolder.GetFolderName().empty()) {
      ReconcileFileSystemAddRenameMoves(subfolder, abortCheck);
    }
  }
}

void LocalFileHierarchy::ReconcileScheduledSelectiveSyncFolders() {
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  // The calling pass already holds this lock and an open transaction on the same database, so both
  // must allow nesting.
  ZEVMutexAutoLock lock(mutex, -1);
  DatabaseTransaction transaction(mLWVDatabase.get());

  std::vector<SSSpec> entries;
  mLWVDatabase->GetScheduledSelectiveSyncFolders(entries);
  for (const SSSpec& entry : entries) {
    FolderInformation folder;
    // Read afresh for each entry, so a folder listed twice ends in the state its last entry asks
    // for.
    if (!mLWVDatabase->GetFolderInformation(entry.FolderID, folder)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Could not schedule selective sync for folder " << entry.FolderID);
      // The entry is not kept for a later pass: the whole list is cleared below, unknown folders
      // included.
      continue;
    }
    const bool wanted = entry.Selected;
    const bool selected = folder.IsSelectedForSync();
    if (folder.GetExtendedProperty(FOLDER_TOGGLE_SELECTED) == FOLDER_PROP_TRUE) {
      // A change is pending: the effective selection is !selected. Undo the
      // pending change by flipping SELECTED when the wanted state is the
      // committed one.
      if (selected && wanted) {
        // Selected with a change pending means effectively off. Clearing SELECTED while the toggle
        // stays on makes it effectively on, as wanted. When selected and wanted differ, the
        // pending change already leads there and nothing is altered.
        folder.SetSelectedForSync(false);
      } else if (!selected && !wanted) {
        folder.SetSelectedForSync(true);
      }
    } else {
      folder.SetExtendedProperty(FOLDER_TOGGLE_SELECTED,
                                 selected != wanted ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE);
    }
    mLWVDatabase->UpdateFolder(folder);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Scheduled folder "
                     << L" for selective sync change: Sync turned " << (wanted ? L"1" : L"0")
                     << folder.LogInfo());
  }
  // Cleared in the same transaction as the folder updates, so a failure before the commit keeps
  // the schedule together with the old states.
  mLWVDatabase->RemoveScheduledSelectiveSyncFolders();
  transaction.Commit();
}

void LocalFileHierarchy::ReconcileFileSystemDeletes(const FolderInformation& folder,
                                                    const std::wstring& path,
                                                    IAbortOperationCheck* abortCheck) {
  CheckAborted(abortCheck);
  // Tested before existence, because a deselected folder is rightly absent from the disk. The
  // return skips everything below it too.
  if (!folder.IsSelectedForSync() ||
      folder.GetExtendedProperty(FOLDER_TOGGLE_SELECTED) == FOLDER_PROP_TRUE) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Folder not selected to sync. Skipping delete reconciliation for "
                     << path << L"  " << &folder);
    return;
  }
  // A plain file standing at the folder's place counts as existing here; it then fails the listing
  // test, so the folder's records are kept.
  if (!ZEVFS::FileExists(path)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"LWV detected folder deleted. Removing folder form LWV: " << path << L"  "
                                                                            << &folder);
    ForgetFolderAndChildren(folder);
    return;
  }
  if (!CanListFolder(path)) {
    // Its items cannot be looked at, which is not the same as gone.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] Folder cannot be read. Skipping delete reconciliation for "
                     << path << L"  " << &folder);
    return;
  }

  std::vector<FileInformation> files;
  GetFiles(folder, files);
  for (const FileInformation& file : files) {
    const std::wstring filePath = path + L"/" + file.GetFileName();
    if (!ZEVFS::FileExists(filePath)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"LWV detected file deleted. Removing file from LWV: " << filePath << L"  "
                                                                          << &file);
      mLWVDatabase->RemoveFile(file.GetFileID());
      RemoveID(file.GetFileID());
    }
  }
  std::vector<FolderInformation> subfolders;
  GetSubfolders(folder, subfolders);
  for (const FolderInformation& subfolder : subfolders) {
    // The path is built from recorded names, and a missing subfolder is noticed inside its own
    // call.
    ReconcileFileSystemDeletes(subfolder, path + L"/" + subfolder.GetFolderName(), abortCheck);
  }
}

// The IDs of the whole subtree go first, because finding them needs the folder records; the single
// RemoveFolder call comes last. Callers may already have transactions open on both databases, so
// the ones here must nest.
void LocalFileHierarchy::ForgetFolderAndChildren(const FolderInformation& folder) {
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  DatabaseTransaction idTransaction(mIDDatabase.get());
  InternalForgetFolderAndChildren(folder);
  mLWVDatabase->RemoveFolder(folder.GetFolderID());
  lwvTransaction.Commit();
  idTransaction.Commit();
}

// Works from the deepest folders upwards and removes IDs only, leaving the records to the caller.
// It takes no abort check and so runs to its end once started.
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
