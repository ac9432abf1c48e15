// Removal of local folders: a folder deleted on the server (DeleteFolder) and
// the local copy of a folder deselected for sync (RemoveFolder with its
// database half DeselectFolders).

#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/FolderRemoval.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "localdb/IGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/LocalFileHierarchy.h"
#include "localmodel/LocalFileHierarchyOpsSupport.h"
#include "localmodel/ReadOnlyFolderChainHandler.h"
#include "localmodel/ServerNameCheck.h"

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

// What FindUnrecordedContent reports for the folder tree at the path; refused
// (LocalFileConflictException) when it holds a file or folder made or changed
// since the scan (the pass may run for a while after it): that change has not
// reached the server yet, and the folder stays for the next pass to take it up.
UnrecordedContent RefuseOverPendingChange(LocalFileHierarchy& hierarchy,
                                          const FolderInformation& recorded,
                                          const std::wstring& path, const wchar_t* operation) {
  const UnrecordedContent found = FindUnrecordedContent(hierarchy, recorded, path);
  if (found == UnrecordedContent::kPendingChange) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 operation << L": not taking the folder off the disk: it holds a file or folder "
                              L"made or changed since the last pass: "
                           << path);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
  }
  return found;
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
      // A file the user made or changed in the folder since the scan
      // outweighs the other side's delete: the folder stays with its records,
      // and the next pass finds the change and keeps the folder on both sides.
      const UnrecordedContent found =
          RefuseOverPendingChange(*this, recorded, path, L"[LWV] DeleteFolder");
      ReadOnlyFolderChainHandler unlocked(path, *this);
      DiscardFolderTree(found, path, L"[LWV] DeleteFolder",
                        L"[LWV] Deleting folder in file system: ");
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
  if (ZEVFS::FolderExists(path)) {
    // A file the user made or changed in the folder since the scan would
    // leave the disk before it reached the server: the folder waits with its
    // records and its pending deselection, and leaves in a later pass.
    const UnrecordedContent found =
        RefuseOverPendingChange(*this, recorded, path, L"[LWV] RemoveFolder");
    ReadOnlyFolderChainHandler unlocked(path, *this);
    if (IPreferences::Instance()->GetBoolSetting(Debug::kAtomicFolderDelete, true)) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"[LWV] RemoveFolder. Atomically deleting folder: " << path);
      ZEVFS::DeleteFolderViaTrash(path);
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
