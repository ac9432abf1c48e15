// File operations of the local hierarchy that change the disk: rename, move,
// delete, removal of the local copy and local-only content. The record-only
// operations live in LocalFileHierarchyFileOpsRecords.cpp.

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

// Whether the recorded file is at the path; when it is, it must be unchanged
// since the last pass. A changed file is not removed: the caller sees the
// operation fail (LocalFileConflictException), the records stay as they were,
// and the next pass finds the change and uploads it instead of losing it.
// A folder standing at the file's place is a new item of its own (the user
// replaced the file by a folder): the file is gone already and the folder is
// left alone, so the operation only changes the records. Refusing would fail
// every later pass, since no pass turns the folder back into the file.
bool InsistUnchangedWhenPresent(LocalFileHierarchy& hierarchy, const FileInformation& recorded,
                                const std::wstring& path, const wchar_t* operation) {
  if (!ZEVFS::FileExists(path)) {
    return false;
  }
  if (IsRealFolder(path)) {
    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
        L"[LWV] " << operation << L": a folder stands at the file's place, left alone: " << path);
    return false;
  }
  std::wstring why;
  if (!IsRecordedFileUnchanged(hierarchy, recorded, path, why)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] " << operation << L": not deleting " << path << L": " << why);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileConflictException());
  }
  return true;
}

}  // namespace

FileInformation LocalFileHierarchy::Rename(const FileInformation& file,
                                           const std::wstring& newName) {
  if (file.GetFileName() == newName) {
    return file;
  }
  InsistSafeItemName(newName, L"Rename");
  const std::wstring oldPath = GetPathForFile(file);
  try {
    ZEVFS::InsistFileExists(oldPath);
  } catch (const FileNotFoundException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Rename file: Attempt to rename a file that doesn't exist. Path: "
                     << oldPath << L"  File: " << &file);
    throw;
  }
  const std::wstring parentPath = ZEVFS::GetParentPath(oldPath);
  const std::wstring sanitized = SanitizeName(newName);
  // A change of letter case on a file system that ignores case finds the
  // file itself at the new name; anywhere else a taken name is numbered.
  const bool caseOnly = ZEVFS::SameFileName(file.GetFileName(), newName) &&
                        IsSameDiskItem(oldPath, ZEVFS::AppendPath(parentPath, sanitized));
  const std::wstring newPath = ZEVFS::AppendPath(
      parentPath, caseOnly ? sanitized : FindUniqueName(parentPath, sanitized, L""));
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"Rename");
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"Rename");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  {
    ReadOnlyFolderChainHandler unlocked(parentPath, *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] Renaming file. From: " << oldPath << L"  To: " << newPath);
    ZEVFS::RenameFilespec(oldPath, newPath);
  }
  FileInformation record = ReconcileFileInformationForPath(newPath, file.GetFolderID(), true);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] Rename file succeeded: " << &record);
  return record;
}

FileInformation LocalFileHierarchy::Move(const FileInformation& file,
                                         const FolderInformation& newFolder) {
  if (file.GetFolderID() == newFolder.GetFolderID()) {
    return file;
  }
  InsistSafeItemName(file.GetFileName(), L"Move");
  const std::wstring oldPath = GetPathForFile(file);
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"Move");
  // Records the file's current file object under its sync ID before it moves.
  GetFileGUID(oldPath);
  const std::wstring targetPath = GetPathForFolder(newFolder);
  const std::wstring newPath = ZEVFS::AppendPath(
      targetPath, FindUniqueName(targetPath, SanitizeName(file.GetFileName()), L""));
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"Move");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  {
    ReadOnlyFolderChainHandler targetUnlocked(targetPath, *this);
    ReadOnlyFolderChainHandler sourceUnlocked(ZEVFS::GetParentPath(oldPath), *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] Moving file.  From: " << oldPath << L"  To: " << newPath);
    ZEVFS::MoveFilespec(oldPath, newPath, true, true);
  }
  FileInformation record = ReconcileFileInformationForPath(newPath, newFolder.GetFolderID(), true);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] Move file succeeded: " << &record);
  return record;
}

void LocalFileHierarchy::Delete(const FileInformation& file) {
  // Everything that could refuse the delete is checked before the disk
  // changes.
  const std::wstring path = GetPathForFile(file);
  InsistPathInsideWorkspace(mRootPath, path, false, L"Delete file");
  const FileInformation recorded =
      RecordedFile(*this, file.GetFileID(),
                   L"[LWV] Delete file: Could not get file information for file: ", file);

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  if (InsistUnchangedWhenPresent(*this, recorded, path, L"Delete file")) {
    ReadOnlyFolderChainHandler unlocked(ZEVFS::GetParentPath(path), *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"[LWV] Deleting fle. Path: " << path);
    ZEVFS::DeleteFilespec(path, false);
  }
  RemoveID(file.GetFileID());
  mLWVDatabase->RemoveFile(file.GetFileID());
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] Delete file succeeded: " << &file);
}

void LocalFileHierarchy::RemoveFile(const FileInformation& file) {
  const std::wstring path = GetPathForFile(file);
  InsistPathInsideWorkspace(mRootPath, path, false, L"RemoveFile");
  // The record is read before the local copy goes: without it the file could
  // not stay known as a content-less record.
  FileInformation record = RecordedFile(*this, file.GetFileID(),
                                        L"[LWV] Could not get file information for file ", file);
  if (InsistUnchangedWhenPresent(*this, record, path, L"RemoveFile")) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"[LWV] Deleting file. Path: " << path);
    ZEVFS::DeleteFilespec(path, false);
  }

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  WritePlaceholderMapping(*mIDDatabase, file.GetFileID());
  MakeContentLess(record);
  mLWVDatabase->UpdateFile(record);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] ReomveFile succeeded: " << &record);
}

FileInformation LocalFileHierarchy::SetFileLocalContent(const FileInformation& file,
                                                        bool localContent) {
  InsistSafeItemName(file.GetFileName(), L"SetFileLocalContent");
  // Checked before the disk changes, so that no row is ever written under an
  // empty or unknown sync ID.
  FileInformation record =
      RecordedFile(*this, file.GetFileID(),
                   L"[LWV] SetFileLocalContent. Could not get file information for file: ", file);
  const std::wstring oldPath = GetPathForFile(file);
  const std::wstring parentPath = ZEVFS::GetParentPath(oldPath);
  std::wstring name = file.GetFileName();
  if (localContent) {
    ScopedFlag renaming(mRenameOnConflict, true);
    name = FindUniqueName(parentPath, SanitizeName(name), kLocalContentNameTag);
  }
  const std::wstring newPath = ZEVFS::AppendPath(parentPath, name);
  InsistPathInsideWorkspace(mRootPath, oldPath, false, L"SetFileLocalContent");
  InsistPathInsideWorkspace(mRootPath, newPath, false, L"SetFileLocalContent");

  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  // Without the local-content mark the name stays: nothing to rename.
  if (newPath != oldPath) {
    ReadOnlyFolderChainHandler unlocked(parentPath, *this);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"[LWV] Renaming local content file. From: " << oldPath << L"  To: " << newPath);
    ZEVFS::RenameFilespec(oldPath, newPath);
  }
  // The sync ID follows the file under its new name.
  LinkLWVIDWithFSID(record.GetFileID(), newPath);
  record.SetFileName(name);
  record.SetLocalContent(localContent);
  mLWVDatabase->UpdateFile(record);
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetFileLocalContent succeed: " << &record);
  return record;
}

bool LocalFileHierarchy::IsFileBusy(const FileInformation& file) {
  return ZEVFS::IsFileBusy(GetPathForFile(file));
}

}  // namespace ZEV
