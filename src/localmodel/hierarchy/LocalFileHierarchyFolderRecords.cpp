// Folder changes that touch only the records (folders not on disk, server
// metadata, selection coercions and commits) and the selective-sync schedule.

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {

namespace {

// Changes folder rows in the LWV database, and the matching ID-map rows when a folder is added or
// forgotten, without altering the disk. The setters share one path: fetch the stored row by folder
// ID, change a few fields, write the whole record back. Selection is kept as two values, the
// selected state and FOLDER_TOGGLE_SELECTED, which marks a change of that state still to be
// carried out. The coercions set only the toggle, while CommitFolderSelected and the functions
// that add rows set the state and clear the toggle. The two schedule functions at the end take
// SystemMutex before they open their transaction.
bool IsSelected(const FolderInformation& folder) {
  return folder.GetExtendedProperty(FOLDER_SELECTED) == FOLDER_PROP_TRUE;
}

}  // namespace

// The callers pass folders of the local tree, which have a row. For one that
// has none, the change is made to the given record and returned, and nothing
// is written: no row may appear under an ID the LWV does not know.
FolderInformation LocalFileHierarchy::LenientFolderRecord(const FolderInformation& folder) {
  // Starting from the caller's copy is what makes a missing row harmless: the lookup's result is
  // ignored, and the caller still gets a record with its own fields to change.
  FolderInformation record = folder;
  InitializeFolderInformationFromLWV(record, folder.GetFolderID());
  return record;
}

// Only the ID of the given folder is used; the other fields come from the stored row, so stale
// values in the caller's copy are not written back. Throws FileNotFoundException when there is no
// row, so callers that need to refuse early call it before they change anything.
FolderInformation LocalFileHierarchy::StrictFolderRecord(const FolderInformation& folder,
                                                         const wchar_t* missingRowText) {
  FolderInformation record;
  if (!InitializeFolderInformationFromLWV(record, folder.GetFolderID())) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, missingRowText << &folder);
    throw FileNotFoundException();
  }
  return record;
}

// Opens no transaction of its own; a caller that needs one, as SetFolderName does, opens it first.
// The result is the record as passed in, not a fresh read of the row.
FolderInformation LocalFileHierarchy::WriteFolderRecord(const FolderInformation& record,
                                                        const wchar_t* successText) {
  mLWVDatabase->UpdateFolder(record);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, successText << &record);
  return record;
}

FolderInformation LocalFileHierarchy::SetNewFolder(const FolderInformation& parent,
                                                   const std::wstring& name) {
  // Both databases change together here, so an exception before the commits leaves neither
  // committed. The commits are still two separate steps: if only the LWV one lands, the row has no
  // ID mapping, the state that AdoptUnmappedRecord repairs.
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  DatabaseTransaction idTransaction(mIDDatabase.get());
  FolderInformation folder;
  folder.SetFolderName(name);
  folder.SetParentFolderID(parent.GetFolderID());
  folder.SetSelectedForSync(false);
  folder.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
  // Has to be set before the two create calls below, since the mapping and the row are tied
  // together by this ID.
  folder.SetFolderID(IConfiguration::CreateGUID());
  // Not on disk: the placeholder mapping reserves the sync ID.
  mIDDatabase->CreateGUIDMap(folder.GetFolderID(), IConfiguration::CreateGUID(),
                             IConfiguration::CreateGUID());
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] SetNewFolder: " << &folder);
  mLWVDatabase->CreateFolder(folder);
  lwvTransaction.Commit();
  idTransaction.Commit();
  return folder;
}

// The counterpart of DeleteFolder for records alone: it drops the same records through
// ForgetFolderAndChildren but neither checks nor touches what stands on disk.
void LocalFileHierarchy::SetFolderDeleted(const FolderInformation& folder) {
  DatabaseTransaction lwvTransaction(mLWVDatabase.get());
  DatabaseTransaction idTransaction(mIDDatabase.get());
  ForgetFolderAndChildren(folder);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] Folder deleted in LWV: " << &folder);
  lwvTransaction.Commit();
  idTransaction.Commit();
}

// Records a folder and its files as known but not on disk. All checks on the folder come before
// the first write, and a clash ends in LocalFileConflictException. Files whose ID already has a
// row are skipped, so a file moved elsewhere keeps its present place.
FolderInformation LocalFileHierarchy::SetFolderRemoved(const FolderInformation& parent,
                                                       const FolderInformation& folder,
                                                       const std::vector<FileInformation>& files) {
  AutoPool pool;
  const std::wstring& name = folder.GetFolderName();
  // Comes first because the name is joined into a disk path just below.
  InsistSafeItemName(name, L"SetFolderRemoved");
  // Whatever took the name since (made on the disk, or recorded) keeps it:
  // two records of one name under one parent would meet one path.
  bool taken = ZEVFS::FileExists(GetPathForFolder(parent) + L"/" + name);
  FolderInformation recorded;
  // A row under this ID also counts as a clash, since CreateFolder below is meant to add a new
  // one. The lookup is skipped once the name is known to be taken.
  taken = taken || InitializeFolderInformationFromLWV(recorded, folder.GetFolderID());
  std::vector<FolderInformation> siblings;
  GetSubfolders(parent, siblings);
  // The records are searched as well as the disk because a deselected sibling has a row but no
  // folder on disk. Case is ignored: "Reports" clashes with a recorded "reports".
  for (const FolderInformation& sibling : siblings) {
    taken = taken || CaseInsensitiveCompare(sibling.GetFolderName(), name) == 0;
  }
  // Files count too, because a file and a folder of one name under one parent would have the same
  // path.
  std::vector<FileInformation> siblingFiles;
  GetFiles(parent, siblingFiles);
  for (const FileInformation& file : siblingFiles) {
    taken = taken || CaseInsensitiveCompare(file.GetFileName(), name) == 0;
  }
  if (taken) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"[LWV] SetFolderRemoved: the folder's name or ID is taken: " << &folder);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
  }

  // Opened only after the checks. From here on an unsafe file name in the loop throws before
  // Commit, so the folder row is not committed without its files.
  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  FolderInformation row = folder;
  // The given parent wins over whatever parent ID the folder record carried.
  row.SetParentFolderID(parent.GetFolderID());
  row.SetSelectedForSync(false);
  row.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
  mLWVDatabase->CreateFolder(row);
  // Not on disk: the placeholder mapping keeps the sync ID.
  WritePlaceholderMapping(*mIDDatabase, row.GetFolderID());
  // Taken by value because the folder ID and content fields are changed, while the caller's list
  // stays as it was.
  for (FileInformation file : files) {
    FileInformation elsewhere;
    if (InitializeFileInformationFromLWV(elsewhere, file.GetFileID())) {
      continue;  // moved out before the folder went: it is recorded where it stands
    }
    InsistSafeItemName(file.GetFileName(), L"SetFolderRemoved");
    file.SetFolderID(row.GetFolderID());
    MakeContentLess(file);
    mLWVDatabase->CreateNewFile(file);
    WritePlaceholderMapping(*mIDDatabase, file.GetFileID());
  }
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetFolderRemoved: recorded as removed from the disk: " << &row);
  // Read back so that the caller gets the row as the database holds it, not the copy built here.
  FolderInformation stored;
  InitializeFolderInformationFromLWV(stored, row.GetFolderID());
  return stored;
}

// Paths are built from the names along the parent chain, so this one row changes the path
// GetPathForFolder gives for the folder and for everything below it.
FolderInformation LocalFileHierarchy::SetFolderName(const FolderInformation& folder,
                                                    const std::wstring& name) {
  // Opened before the row is read, so that the read and the write belong to one transaction.
  DatabaseTransaction transaction(mLWVDatabase.get());
  FolderInformation record = LenientFolderRecord(folder);
  record.SetFolderName(name);
  WriteFolderRecord(record, L"[LWV] SetFolderName succeeded: ");
  transaction.Commit();
  return record;
}

// Only this row changes; descendants follow because they reach their path through its parent ID.
FolderInformation LocalFileHierarchy::SetFolderParent(const FolderInformation& folder,
                                                      const FolderInformation& parent) {
  FolderInformation record = LenientFolderRecord(folder);
  record.SetParentFolderID(parent.GetFolderID());
  return WriteFolderRecord(record, L"[LWV] SetFolderParent succeeded: ");
}

FolderInformation LocalFileHierarchy::CoerseFolderToSelectiveSync(
    const FolderInformation& folder) {
  FolderInformation record = LenientFolderRecord(folder);
  // The toggle is set only if the state differs from the wanted one: an unselected folder gets
  // true, and one already selected gets false, which also cancels a pending deselection.
  record.SetExtendedProperty(FOLDER_TOGGLE_SELECTED,
                             IsSelected(record) ? FOLDER_PROP_FALSE : FOLDER_PROP_TRUE);
  return WriteFolderRecord(record, L"[LWV] CoerseFolderToSelectiveSync succeeded: ");
}

FolderInformation LocalFileHierarchy::CoerseFolderToNotSelectiveSync(
    const FolderInformation& folder) {
  FolderInformation record = LenientFolderRecord(folder);
  // The mirror image: a selected folder gets true and stays selected until DeselectFolders carries
  // it out; an unselected one gets false, dropping a pending selection.
  record.SetExtendedProperty(FOLDER_TOGGLE_SELECTED,
                             IsSelected(record) ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE);
  return WriteFolderRecord(record, L"[LWV] CoerseFolderToNotSelectiveSync succeeded: ");
}

// Completes a pending selection: the state becomes selected and the toggle is cleared in one
// update, so no row is left selected with a change still pending.
FolderInformation LocalFileHierarchy::CommitFolderSelected(const FolderInformation& folder) {
  FolderInformation record = StrictFolderRecord(
      folder, L"[LWV] CommitFolderSelected: Could not get LWV folder information for folder ");
  record.SetSelectedForSync(true);
  record.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
  // The path is worked out from the caller's folder, not the stored row, and GetPathForFolder
  // throws if the parent chain is broken. That happens before the update, so nothing is written
  // then.
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] Committing folder to selected for sync: " << GetPathForFolder(folder) << L"  "
                                                                 << &record);
  mLWVDatabase->UpdateFolder(record);
  return record;
}

// Both sizes are stored as the text given, without parsing or comparing them.
FolderInformation LocalFileHierarchy::SetFolderSize(const FolderInformation& folder,
                                                    const std::wstring& size,
                                                    const std::wstring& totalSize) {
  FolderInformation record =
      StrictFolderRecord(folder, L"[LWV] Could not get LWV folder information for folder: ");
  record.SetFolderSize(size);
  record.SetFolderTotalSize(totalSize);
  return WriteFolderRecord(record, L"[LWV] SetFolderSize succeeded: ");
}

// Type and owning workspace go into one update, so the row does not hold one without the other.
FolderInformation LocalFileHierarchy::SetFolderType(const FolderInformation& folder,
                                                    const std::wstring& type,
                                                    const std::wstring& owningWorkspace) {
  FolderInformation record =
      StrictFolderRecord(folder, L"[LWV] Could not get LWV folder information for folder: ");
  record.SetExtendedProperty(FOLDER_TYPE_PROPERTY, type);
  record.SetOwningWorkspace(owningWorkspace);
  return WriteFolderRecord(record, L"[LWV] SetFolderType succeeded: ");
}

// Works as SetFolderType does, but leaves the type alone; the owning workspace is overwritten here
// too, so pass the current one to keep it.
FolderInformation LocalFileHierarchy::SetFolderShareFlag(const FolderInformation& folder,
                                                         const std::wstring& sharedFlag,
                                                         const std::wstring& owningWorkspace) {
  FolderInformation record =
      StrictFolderRecord(folder, L"[LWV] Could not get LWV folder information for folder: ");
  record.SetExtendedProperty(FOLDER_SHARED_FLAGS, sharedFlag);
  record.SetOwningWorkspace(owningWorkspace);
  return WriteFolderRecord(record, L"[LWV] SetFolderShareFlag succeeded: ");
}

void LocalFileHierarchy::ScheduleFoldersForSelectedSync(std::vector<FolderInformation>& folders) {
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  // Declared before the transaction, so it is destroyed after it: the mutex is still held while
  // the transaction ends.
  ZEVMutexAutoLock lock(mutex, -1);
  DatabaseTransaction transaction(mLWVDatabase.get());
  mLWVDatabase->ScheduleFoldersForSelectiveSync(folders);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] ScheduleFoldersForSelectedSync succeeded.");
  transaction.Commit();
}

// Takes the same mutex as ScheduleFoldersForSelectedSync, so it does not read while that function
// is halfway through a change.
void LocalFileHierarchy::GetFoldersScheduledForSelectedSync(
    std::map<std::wstring, bool>& scheduled) {
  ZEVMutexBase& mutex = SystemMutex();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"LWV: Locking sync mutex");
  ZEVMutexAutoLock lock(mutex, -1);
  // Only reads: the transaction gives a consistent view and ends unused.
  DatabaseTransaction transaction(mLWVDatabase.get());
  mLWVDatabase->GetScheduledSelectiveSyncFolders(scheduled);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] GetFoldersScheduledForSelectedSync succeeded.");
}

}  // namespace ZEV
