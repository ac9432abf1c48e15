// Disk folder operations of the local hierarchy: create, put, rename, move,
// local content and read-only state, and the free-name search that the file
// operations share. Removal lives in LocalFileHierarchyFolderOpsRemoval.cpp.

#include <exception>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localdb/IGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyNames.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {
namespace {

// Changes folders on disk and keeps the records in the two local databases in step with them.
// Creating, renaming and moving follow one path: names and paths are checked, a free name is
// searched, transactions are opened, the read-only chain is unlocked around the disk change alone,
// and the records are then brought up to date before the commit. Putting a folder instead keeps
// its recorded name and ID, and a different folder at that path is a conflict. The
// mRenameOnConflict member decides whether a taken name is numbered or refused, and the local
// content switch turns it on for its own search.
constexpr int kMaxNameNumber = 1000;

}  // namespace

// Returns a name that is free in folderPath at the time of the check; nothing is reserved, so
// callers use it straight away. A free name comes back unchanged, without the tag. A taken one
// throws LocalFileConflictException unless mRenameOnConflict is set.
std::wstring LocalFileHierarchy::FindUniqueName(const std::wstring& folderPath,
                                                const std::wstring& name, const std::wstring& tag) {
  if (!ZEVFS::FileExists(ZEVFS::AppendPath(folderPath, name))) {
    return name;
  }
  if (!mRenameOnConflict) {
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
  }
  // The number goes before the last dot, so that the extension survives: "report.pdf" with an
  // empty tag becomes "report (1).pdf", then "report (2).pdf". Folder names are split the same
  // way, so "v1.2" gives "v1 (1).2". Without a dot the number ends the name.
  const size_t dot = name.rfind(L'.');
  const std::wstring base = dot == std::wstring::npos ? name : name.substr(0, dot);
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
  // Numbers 1 to kMaxNameNumber inclusive are tried in order and the lowest free one wins. When
  // all are taken, the search ends in an exception rather than an unusable name.
  for (int number = 1; number <= kMaxNameNumber; ++number) {
    const std::wstring candidate = base + L" (" + tag + std::to_wstring(number) + L")" + extension;
    if (!ZEVFS::FileExists(ZEVFS::AppendPath(folderPath, candidate))) {
      return candidate;
    }
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"[LWV] Could not construct a filename - all names are taken!");
  ZEV_THROW(ZEVLOG::kFile, LocalFileIOException(1));
}

// Makes a new folder under parent and returns its stored record. The name in that record can
// differ from the one asked for, because it is sanitized and, on a conflict, numbered; callers
// should go on with the returned record.
FolderInformation LocalFileHierarchy::CreateFolder(const FolderInformation& parent,
                                                   const std::wstring& name) {
  InsistSafeItemName(name, L"CreateFolder");
  const std::wstring parentPath = GetPathForFolder(parent);
  const std::wstring path =
      ZEVFS::AppendPath(parentPath, FindUniqueName(parentPath, SanitizeName(name), L""));
  InsistPathInsideWorkspace(mRootPath, path, false, L"CreateFolder");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  {
    // The inner scope ends the guard right after the disk change, so the parent chain is unlocked
    // no longer than needed and is relocked before the records are written.
    ReadOnlyFolderChainHandler unlocked(parentPath, *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"[LWV] creating folder: " << path);
    ZEVFS::CreateFolder(path, false, true);
  }
  FolderInformation record = ReconcileFolderInformationForPath(path, L"", true);
  // The selection values are set on the reconciled record and stored before the commit, so the new
  // folder's row and its selection state are committed together.
  record.SetSelectedForSync(true);
  record.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] CreateFolder: " << &record);
  mLWVDatabase->UpdateFolder(record);
  transactions.Commit();
  return record;
}

// Tells whether the folder at the recorded path is really this one. A folder merely sitting at the
// path is not enough: its ID, as read from disk, must match the record's. False therefore means
// absent, a different folder, or a failed check.
bool LocalFileHierarchy::IsFolderOnDisk(const FolderInformation& folder) {
  try {
    const std::wstring path = GetPathForFolder(folder);
    if (!ZEVFS::FolderExists(path)) {
      return false;
    }
    FolderInformation onDisk;
    InitializeFolderInformationFromPath(onDisk, folder.GetParentFolderID(), path);
    return onDisk.GetFolderID() == folder.GetFolderID();
  } catch (const std::exception& e) {
    // Unknown here: the caller keeps to what the records say.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] IsFolderOnDisk: cannot tell: " << &folder << L" : " << e);
    return false;
  }
}

// Brings a recorded folder onto the disk under its existing sync ID. If the path is already
// occupied, equal IDs make this a mere reconcile, so repeating a put is harmless, while different
// IDs throw LocalFileConflictException. No free name is searched here, since the folder has to sit
// at its recorded path.
FolderInformation LocalFileHierarchy::PutFolder(const FolderInformation& parent,
                                                const FolderInformation& folder) {
  InsistSafeItemName(folder.GetFolderName(), L"PutFolder");
  const std::wstring path = GetPathForFolder(folder);
  InsistPathInsideWorkspace(mRootPath, path, false, L"PutFolder");

  if (ZEVFS::FolderExists(path)) {
    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
        L"[LWV] PutFolder. Folder already exists. Checking IDs: " << path << L"   " << &folder);
    FolderInformation onDisk;
    InitializeFolderInformationFromPath(onDisk, parent.GetFolderID(), path);
    if (onDisk.GetFolderID() != folder.GetFolderID()) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] PutFolder: ConflictException: " << path << L" FileSystem: " << &onDisk
                                                           << L" LWV: " << &folder);
      ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
    }
    FolderInformation record = ReconcileFolderInformationForPath(path, L"", true);
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] PutFolder: IDs are equal. Reconciling folder info: " << &record);
    return record;
  }

  // The pass walks the server's tree, so a folder the server moved can be put
  // at its recorded place before the folder holding it there is. That holder
  // is put first under its own sync ID: made as a bare intermediate it would
  // get a new one, and its own put would then meet a stranger in its place.
  const std::wstring& topID = mTopLevelFolder.GetFolderID();
  // The recursion climbs until a parent exists on disk or the top level is reached. For A/B/C with
  // only A present, putting C first calls PutFolder(A, B), which finds A and creates B; then C is
  // created. Each holder commits its own transactions before those of its child open, so a later
  // failure of the child leaves the holder in place.
  if (folder.GetParentFolderID() != topID && !ZEVFS::FolderExists(ZEVFS::GetParentPath(path))) {
    const FolderInformation holder = GetFolderInformationByID(folder.GetParentFolderID());
    PutFolder(holder.GetParentFolderID() == topID
                  ? mTopLevelFolder
                  : GetFolderInformationByID(holder.GetParentFolderID()),
              holder);
  }

  const std::wstring parentPath = GetPathForFolder(parent);
  try {
    LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
    {
      ReadOnlyFolderChainHandler unlocked(parentPath, *this);
      ZEVFS::CreateFolder(path, false, true);
    }
    // The folder keeps the sync ID that the LWV and the synchronisation
    // records already use for it.
    LinkLWVIDWithFSID(folder.GetFolderID(), path);
    FolderInformation record = ReconcileFolderInformationForPath(path, L"", true);
    transactions.Commit();
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] PutFolder succeeded: " << path << L"  " << &record);
    return record;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] PutFolder failed: " << path << L" : error " << e);
    // The exists branch above has already returned or thrown, so a folder found here appeared
    // during this call and is removed again. The first guard ended when the exception left its
    // scope, so the parent chain has to be unlocked anew for the deletion.
    if (ZEVFS::FolderExists(path)) {
      ReadOnlyFolderChainHandler unlocked(parentPath, *this);
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] PutFolder failed: Rolling back create: " << path);
      ZEVFS::DeleteFolder(path);
    }
    throw;
  }
}

// Renames a folder within its parent and returns the reconciled record. An identical name returns
// the record as given, touching neither disk nor databases. The final name may carry a number if
// the wanted one is taken.
FolderInformation LocalFileHierarchy::RenameFolder(const FolderInformation& folder,
                                                   const std::wstring& newName) {
  if (folder.GetFolderName() == newName) {
    return folder;
  }
  InsistSafeItemName(newName, L"RenameFolder");
  const bool readOnly = folder.IsReadOnly();
  const std::wstring oldPath = GetPathForFolder(folder);
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"RenameFolder");
  const std::wstring parentPath = ZEVFS::GetParentPath(oldPath);
  const std::wstring sanitized = SanitizeName(newName);
  // A change of letter case on a file system that ignores case finds the
  // folder itself at the new name; anywhere else a taken name is numbered.
  const bool caseOnly = ZEVFS::SameFileName(folder.GetFolderName(), newName) &&
                        IsSameDiskItem(oldPath, ZEVFS::AppendPath(parentPath, sanitized));
  const std::wstring newPath = ZEVFS::AppendPath(
      parentPath, caseOnly ? sanitized : FindUniqueName(parentPath, sanitized, L""));
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"RenameFolder");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  {
    ReadOnlyFolderChainHandler unlocked(oldPath, *this);
    ZEVLOG_WRITE(
        ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
        L"[LWV] Renaming folder in file system. From: " << oldPath << L"  To: " << newPath);
    ZEVFS::RenameFolder(oldPath, newPath);
    if (readOnly) {
      // The guard relocks the old path, which no longer exists.
      ZEVFS::SetFilesysFolderReadOnlyState(newPath, true);
    }
  }
  // Paths of subfolders begin with the renamed folder's path, so they change with it. They are
  // refreshed while the transactions are still open, so that an exception here keeps the commit
  // from being reached.
  RefreshSubfolderIDPaths(newPath);
  FolderInformation record = ReconcileFolderInformationForPath(newPath, L"", true);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] RenameFolder succeeded: " << &record);
  return record;
}

// Moves a folder under another parent, keeping its name unless that is taken there. If it already
// has this parent, the record is returned unchanged.
FolderInformation LocalFileHierarchy::MoveFolder(const FolderInformation& folder,
                                                 const FolderInformation& newParent) {
  if (folder.GetParentFolderID() == newParent.GetFolderID()) {
    return folder;
  }
  InsistSafeItemName(folder.GetFolderName(), L"MoveFolder");
  const std::wstring oldPath = GetPathForFolder(folder);
  const std::wstring targetPath = GetPathForFolder(newParent);
  const std::wstring newPath = ZEVFS::AppendPath(
      targetPath, FindUniqueName(targetPath, SanitizeName(folder.GetFolderName()), L""));
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"MoveFolder");
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"MoveFolder");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  {
    // A move changes both the folder it leaves and the one it enters, so both chains are unlocked.
    // The guards end in reverse order, target first, once the move is done or has thrown.
    ReadOnlyFolderChainHandler sourceUnlocked(oldPath, *this);
    ReadOnlyFolderChainHandler targetUnlocked(targetPath, *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] Moving folder. From: " << oldPath << L"  To: " << newPath);
    ZEVFS::MoveFolder(oldPath, newPath);
  }
  RefreshSubfolderIDPaths(newPath);
  FolderInformation record = ReconcileFolderInformationForPath(newPath, L"", true);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] MoveFolder succeeded: " << &record);
  return record;
}

// Switches a folder's local content state. Turning it on may rename the folder; turning it off
// keeps the current name, so old and new path are equal and only the ID link and the record are
// written.
FolderInformation LocalFileHierarchy::SetFolderLocalContent(const FolderInformation& folder,
                                                            bool localContent) {
  InsistSafeItemName(folder.GetFolderName(), L"SetFolderLocalContent");
  // Checked before the disk changes, so that no row is ever written under
  // an empty or unknown sync ID.
  FolderInformation record = StrictFolderRecord(
      folder, L"[LWV] SetFolderLocalContent. Could not get LWV folder information for folder: ");
  const std::wstring parentPath = ZEVFS::GetParentPath(GetPathForFolder(folder));
  std::wstring name = folder.GetFolderName();
  if (localContent) {
    // The flag makes the search number a taken name even where conflicts would otherwise throw,
    // and it lasts only for this block. If "Photos" is found taken, the result is "Photos (", the
    // tag, then "1)".
    ScopedFlag renaming(mRenameOnConflict, true);
    name = FindUniqueName(parentPath, SanitizeName(name), kLocalContentNameTag);
  }
  const std::wstring oldPath = ZEVFS::AppendPath(parentPath, folder.GetFolderName());
  const std::wstring newPath = ZEVFS::AppendPath(parentPath, name);
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"SetFolderLocalContent");
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"SetFolderLocalContent");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  if (newPath != oldPath) {
    ReadOnlyFolderChainHandler unlocked(oldPath, *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] Renaming local content folder. From: " << oldPath << L"  To: " << newPath);
    ZEVFS::RenameFolder(oldPath, newPath);
  }
  // The link is made after the rename because newPath may not exist before it. It is also made
  // when no rename took place.
  LinkLWVIDWithFSID(record.GetFolderID(), newPath);
  if (newPath != oldPath) {
    RefreshSubfolderIDPaths(newPath);
  }
  // The record was fetched before the rename, so the new name has to be set on it; otherwise the
  // stored row would still carry the old one.
  record.SetFolderName(name);
  record.SetLocalContent(localContent);
  mLWVDatabase->UpdateFolder(record);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetFolderLocalContent succeeded: " << &record);
  return record;
}

// Stores the read-only state in the folder's record, then applies it on disk to the folder and to
// the files that GetFilesInFileSystem lists for it.
FolderInformation LocalFileHierarchy::SetFolderReadOnly(const FolderInformation& folder,
                                                        bool readOnly) {
  FolderInformation record =
      StrictFolderRecord(folder, L"[LWV] Could not get LWV folder information for folder: ");
  const std::wstring path = GetPathForFolder(folder);
  InsistPathInsideWorkspace(mRootPath, path, true, L"SetFolderReadOnly");
  record.SetReadOnly(readOnly);
  mLWVDatabase->UpdateFolder(record);
  {
    // The guard starts at the parent, not at the folder itself, whose own state is being set here
    // and should outlast the guard.
    ReadOnlyFolderChainHandler unlocked(ZEVFS::GetParentPath(path), *this);
    ZEVFS::SetFilesysFolderReadOnlyState(path, readOnly);
    std::vector<FileInformation> files;
    GetFilesInFileSystem(record, files);
    for (const FileInformation& file : files) {
      ZEVFS::SetFilesysFileReadOnlyState(GetPathForFile(file), readOnly);
    }
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetFolderReadOnly succeeded: " << &record);
  return record;
}

}  // namespace ZEV
