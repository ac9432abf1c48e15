// Removal of local folders: a folder deleted on the server (DeleteFolder) and
// the local copy of a folder deselected for sync (RemoveFolder with its
// database half DeselectFolders).

#include <chrono>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/FolderRemoval.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "localdb/IGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {
namespace {

constexpr const wchar_t* kDeselectMissingRow =
    L"[LWV] DeselectFolders. Could not get LWV folder information for folder: ";

// Deletes the folder tree, unless that would destroy something the records do
// not hold as it stands on disk (an item never synchronised, or a file edited
// since the last pass): then the whole tree goes to the trash, where the user
// can still find it. `found` is what FindUnrecordedContent reports for it.
void DiscardFolderTree(UnrecordedContent found, const std::wstring& path, const wchar_t* operation,
                       const wchar_t* deleteLine) {
  if (found != UnrecordedContent::kNone) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 operation << L": the folder holds items that were never synchronised or "
                              L"changed since; moving it to the trash instead: "
                           << path);
    ZEVFS::DeleteFolderViaTrash(path);
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, deleteLine << path);
  ZEVFS::DeleteFolder(path);
}

// Refuses an operation that would take a file or folder made or changed
// since the scan off the disk (found is what FindUnrecordedContent reports).
void RefuseOverPendingChange(UnrecordedContent found, const std::wstring& path,
                             const wchar_t* refusal) {
  if (found != UnrecordedContent::kPendingChange) {
    return;
  }
  ZEVLOG_WRITE(
      ZEVLOG::kError, ZEVLOG::kSyncEngine,
      refusal << L": it holds a file or folder made or changed since the last pass: " << path);
  ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
}

// Gives the folder a free hidden name beside it, which nothing writes to by the folder's name:
// what the check of it then finds is all that a delete takes. Empty when the disk refused the
// rename; the folder then stays where it was.
std::wstring MoveAsideForDelete(const std::wstring& path, const std::wstring& folderID) {
  const std::wstring parent = ZEVFS::GetParentPath(path);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::wstring aside = ZEVFS::AppendPath(
        parent, L".tarnwick-deleting-" + folderID + L"-" +
                    std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count()));
    try {
      ZEVFS::RenameFolder(path, aside);
      return aside;
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                   L"[LWV] DeleteFolder: could not move the folder aside: " << e << L" " << path);
    }
  }
  return std::wstring();
}

// Deletes the folder for good once it holds only what the records hold as it stands on the
// disk (`recorded` is the folder's record). Moved aside first and checked again there, so that a
// file the user saved into it by its name after the first check is not taken with it: the
// folder then goes back under its name and the delete is refused (or it goes to the trash, as
// a folder holding items never synchronised does).
void DeleteCheckedFolder(LocalFileHierarchy& hierarchy, const FolderInformation& recorded,
                         const std::wstring& path, const wchar_t* operation,
                         const wchar_t* deleteLine) {
  const std::wstring aside = MoveAsideForDelete(path, recorded.GetFolderID());
  if (aside.empty()) {
    DiscardFolderTree(UnrecordedContent::kNone, path, operation, deleteLine);
    return;
  }
  const UnrecordedContent late = FindUnrecordedContent(hierarchy, recorded, aside);
  if (late == UnrecordedContent::kNone) {
    DiscardFolderTree(late, aside, operation, deleteLine);
    return;
  }
  try {
    ZEVFS::RenameFolder(aside, path);
  } catch (const std::exception& e) {
    // The name was taken meanwhile: the folder stays aside, whole, under its hidden name.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 operation << L": a file was written into the folder while it was deleted, and its "
                              L"name is taken now; it stays at "
                           << aside << L": " << e);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
  }
  RefuseOverPendingChange(late, path, operation);
  DiscardFolderTree(late, path, operation, deleteLine);
}

// Whether the folder standing at the path is another recorded folder than the one of `folderID`:
// the ID map ties its file object to another sync ID. Two records share a place when the server
// made a folder where one it moved away still stands on this disk. One the map does not hold yet
// is taken for no other folder.
bool IsOtherFolderAt(LocalFileHierarchy& hierarchy, const std::wstring& folderID,
                     const std::wstring& path) {
  const std::wstring syncID = MappedSyncID(hierarchy, path);
  return !syncID.empty() && syncID != folderID;
}

}  // namespace

void LocalFileHierarchy::DeleteFolder(const FolderInformation& folder) {
  // Everything that could refuse the operation is checked before the disk
  // changes: the workspace root itself is never deleted.
  const std::wstring path = GetPathForFolder(folder);
  InsistPathInsideWorkspace(mRootPath, path, false, L"DeleteFolder");
  const FolderInformation recorded = StrictFolderRecord(
      folder, L"[LWV] DeleteFolder. Could not get LWV folder information for folder: ");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  if (ZEVFS::FileExists(path)) {
    if (!IsRealFolder(path)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                   L"[LWV] DeleteFolder: what stands at the folder's place is not a folder; "
                   L"leaving it alone: "
                       << path);
    } else {
      // A file the user made or changed in the folder since the scan (the
      // pass may run for a while after it) outweighs the other side's delete:
      // the folder stays with its records, and the next pass finds the change
      // and keeps the folder on both sides.
      const UnrecordedContent found = FindUnrecordedContent(*this, recorded, path);
      RefuseOverPendingChange(found, path, L"[LWV] DeleteFolder: not deleting the folder");
      ReadOnlyFolderChainHandler unlocked(path, *this);
      if (found == UnrecordedContent::kNone) {
        DeleteCheckedFolder(*this, recorded, path, L"[LWV] DeleteFolder",
                            L"[LWV] Deleting folder in file system: ");
      } else {
        DiscardFolderTree(found, path, L"[LWV] DeleteFolder",
                          L"[LWV] Deleting folder in file system: ");
      }
    }
  }
  ForgetFolderAndChildren(folder);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] DeleteFolder succeeded: " << &folder);
}

FolderInformation LocalFileHierarchy::RemoveFolder(const FolderInformation& /*parent*/,
                                                   const FolderInformation& folder) {
  const std::wstring path = GetPathForFolder(folder);
  InsistPathInsideWorkspace(mRootPath, path, false, L"RemoveFolder");
  // Refused before the local copy goes: without its row the folder could not
  // stay known.
  const FolderInformation recorded = StrictFolderRecord(folder, kDeselectMissingRow);

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  if (ZEVFS::FolderExists(path) && IsOtherFolderAt(*this, recorded.GetFolderID(), path)) {
    // What stands there belongs to the other folder and leaves the disk, if at all, by that
    // folder's own removal: this one only leaves the selection.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] RemoveFolder: the folder at its place is another one; deselecting the "
                 L"records only and leaving the disk alone: "
                     << path);
  } else if (ZEVFS::FolderExists(path)) {
    // A file made or changed since the scan is known to no side yet: as for
    // a delete, the removal is refused, and the folder keeps its records and
    // its pending deselection until a later pass has sent the file up.
    const UnrecordedContent found = FindUnrecordedContent(*this, recorded, path);
    RefuseOverPendingChange(found, path, L"[LWV] RemoveFolder: not removing the folder");
    ReadOnlyFolderChainHandler unlocked(path, *this);
    if (IPreferences::Instance()->GetBoolSetting(Debug::kAtomicFolderDelete, true)) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"[LWV] RemoveFolder. Atomically deleting folder: " << path);
      ZEVFS::DeleteFolderViaTrash(path);
    } else if (found == UnrecordedContent::kNone) {
      DeleteCheckedFolder(*this, recorded, path, L"[LWV] RemoveFolder",
                          L"[LWV] RemoveFolder. Non-atomically deleting folder: ");
    } else {
      DiscardFolderTree(found, path, L"[LWV] RemoveFolder",
                        L"[LWV] RemoveFolder. Non-atomically deleting folder: ");
    }
  }
  DeselectFolders(folder);
  FolderInformation row;
  InitializeFolderInformationFromLWV(row, folder.GetFolderID());
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] Removed folder: " << &row);
  return row;
}

void LocalFileHierarchy::DeselectFolders(const FolderInformation& folder) {
  FolderInformation row = StrictFolderRecord(folder, kDeselectMissingRow);
  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  row.SetSelectedForSync(false);
  row.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
  mLWVDatabase->UpdateFolder(row);
  WritePlaceholderMapping(*mIDDatabase, row.GetFolderID());

  std::vector<FileInformation> files;
  GetFiles(row, files);
  for (FileInformation& file : files) {
    MakeContentLess(file);
    mLWVDatabase->UpdateFile(file);
    WritePlaceholderMapping(*mIDDatabase, file.GetFileID());
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] DeselectFolders. Deselected file: " << &file);
  }
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] DeselectFolders. Deselected folder: " << &row);
}

}  // namespace ZEV
