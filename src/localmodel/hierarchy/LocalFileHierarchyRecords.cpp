// Disk records of a path, LWV records by ID, and the reconciliation of one
// record or one path with its LWV row.

#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/listing/LocalFileVersion.h"

namespace ZEV {

// Builds the record of a folder from disk alone, without touching its LWV row. With mustExist
// false the checks are skipped, which suits callers such as the folder scans that have just listed
// the entry and filtered it by name. The false result of the initializer is not passed on, so the
// IDs in the returned record are the only sign of failure.
FolderInformation LocalFileHierarchy::GetFileSystemFolderInformation(
    const std::wstring& path, const std::wstring& parentFolderID, bool mustExist) {
  if (mustExist && (!ZEVFS::FolderExists(path) || !ZEVFS::IsSyncableFilespec(path))) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find a valid folder with the given name at "
                     << path << L" It's either not a directory or it's hidden.");
    throw FileNotFoundException();
  }
  FolderInformation record;
  // A record that could not be built keeps its empty IDs; callers skip it.
  InitializeFolderInformationFromPath(record, parentFolderID, path);
  return record;
}

bool LocalFileHierarchy::InitializeFolderInformationFromPath(FolderInformation& record,
                                                             const std::wstring& parentFolderID,
                                                             const std::wstring& path) {
  try {
    // An empty parentFolderID means the caller does not know the parent, so its ID is looked up
    // from the parent path. Both lookups run before the first setter: if either throws, the record
    // is still exactly as the caller passed it, never half filled.
    const std::wstring parentID =
        parentFolderID.empty() ? GetFileGUID(ZEVFS::GetParentPath(path)) : parentFolderID;
    const std::wstring folderID = GetFileGUID(path);
    record.SetParentFolderID(parentID);
    record.SetFolderName(ZEVFS::GetFileName(path));
    // Disk has no folder version, so every disk record carries "0", and reconciling copies that
    // value over the one in the LWV row.
    record.SetFolderVersionID(L"0");
    record.SetFolderID(folderID);
    return true;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitializeFolderInformationFromPath Exception (returning false): " << e);
    return false;
  }
}

// Differs from the folder variant in two ways: a failure while the record is built reaches the
// caller as an exception, and parentFolderID is stored as given, with no lookup when it is empty.
// Callers must therefore pass the ID of the containing folder.
FileInformation LocalFileHierarchy::GetFileSystemFileInformation(
    const std::wstring& path, const std::wstring& parentFolderID, bool mustExist) {
  if (mustExist && (!ZEVFS::FileExists(path) || !ZEVFS::IsSyncableFilespec(path))) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find a valid file named " << path);
    throw FileNotFoundException();
  }
  // Size and times come from one read, so the plain fields and the content version derived from
  // them describe the same state of the file.
  const LocalFileStatistics statistics = ReadLocalFileStatistics(path);
  FileInformation record;
  InitializeFileInformationFromPath(record, parentFolderID, path, statistics.size,
                                    statistics.creationTime, statistics.modificationTime,
                                    statistics.modificationNanoseconds);
  return record;
}

// The content version carries the modification time to the nanosecond
// (LocalFileVersion.h says why).
bool LocalFileHierarchy::InitializeFileInformationFromPath(
    FileInformation& record, const std::wstring& folderID, const std::wstring& path,
    std::uint64_t size, std::uint64_t creationTime, std::uint64_t modificationTime,
    std::uint32_t modificationNanoseconds) {
  try {
    record.SetFolderID(folderID);
    record.SetCreationTime(creationTime);
    record.SetLastModified(modificationTime);
    record.SetFileName(ZEVFS::GetFileName(path));
    record.SetFileSize(size);
    record.SetFileID(GetFileGUID(path));
    // A change in any of the three inputs is meant to show as new content. Two saves with equal
    // size and equal modificationTime still differ here if their nanoseconds are, say, 5 and 900.
    record.SetContentVersion(LocalContentVersion(modificationTime, modificationNanoseconds, size));
    return true;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] InitializeFileInformationFromPath Exception (rethowing exception): "
                     << e);
    // Fields set before the failing call stay set in the record, so it must be dropped, as
    // GetFileSystemFileInformation does with its local one.
    throw;
  }
}

// False is taken by the reconciliation as "no row with this ID" and leads to an insert; database
// errors have to arrive as exceptions to be told apart from that.
bool LocalFileHierarchy::InitializeFolderInformationFromLWV(FolderInformation& record,
                                                            const std::wstring& id) {
  return mLWVDatabase->GetFolderInformation(id, record);
}

bool LocalFileHierarchy::InitializeFileInformationFromLWV(FileInformation& record,
                                                          const std::wstring& id) {
  return mLWVDatabase->GetFileInformation(id, record);
}

// Overwrites just the fields that disk can supply. The folder ID is left out because the row was
// found by it, and whatever else the row holds survives the update.
void LocalFileHierarchy::CopyPathFolderInformationToLWVFolderInformation(
    const FolderInformation& disk, FolderInformation& lwv) {
  lwv.SetFolderName(disk.GetFolderName());
  lwv.SetFolderVersionID(disk.GetFolderVersionID());
  lwv.SetParentFolderID(disk.GetParentFolderID());
}

// The file ID and the FileUnivID are deliberately not copied: the disk record has no FileUnivID of
// its own, and copying would wipe the one given when the row was created.
void LocalFileHierarchy::CopyPathFileInformationToLWVFileInformation(const FileInformation& disk,
                                                                     FileInformation& lwv) {
  lwv.SetContentVersion(disk.GetContentVersion());
  lwv.SetCreationTime(disk.GetCreationTime());
  lwv.SetFileName(disk.GetFileName());
  lwv.SetFileSize(disk.GetFileSize());
  lwv.SetFolderID(disk.GetFolderID());
  lwv.SetLastModified(disk.GetLastModified());
}

// Updates or inserts the row, and leaves in lwv what was written. Only SQLiteDatabaseException
// becomes false; other exceptions pass through. After false, lwv may hold a partial result and
// must not be used.
bool LocalFileHierarchy::ReconcileLWVFolderInfoWithFileSysFolderInfo(
    FolderInformation& lwv, const FolderInformation& disk) {
  try {
    if (InitializeFolderInformationFromLWV(lwv, disk.GetFolderID())) {
      CopyPathFolderInformationToLWVFolderInformation(disk, lwv);
      mLWVDatabase->UpdateFolder(lwv);
    } else {
      mLWVDatabase->CreateFolder(disk);
      lwv = disk;
    }
    return true;
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] ReconcileLWVFolderInfoWithFileSysFolderInfo Exception (returning false): "
                     << e);
    return false;
  }
}

bool LocalFileHierarchy::ReconcileLWVFileInfoWithFileSysFileInfo(FileInformation& lwv,
                                                                 const FileInformation& disk) {
  try {
    // The match is by ID, not by path. If a.txt is renamed to b.txt and keeps its ID, its row is
    // found and only gets the new name; a move likewise changes the folder ID in place.
    if (InitializeFileInformationFromLWV(lwv, disk.GetFileID())) {
      CopyPathFileInformationToLWVFileInformation(disk, lwv);
      mLWVDatabase->UpdateFile(lwv);
    } else {
      // The copy comes before the insert, unlike for folders, because the new UUID must be in the
      // stored row and in the record handed back. It is created once per row; later passes take
      // the update branch and keep it.
      lwv = disk;
      lwv.SetFileUnivID(IConfiguration::CreateUUID());
      mLWVDatabase->CreateNewFile(lwv);
    }
    return true;
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] ReconcileLWVFileInfoWithFileSysFileInfo Exception (returning false): "
                     << e);
    return false;
  }
}

// Disk is read first, so a missing folder with mustExist set throws FileNotFoundException before
// its row is read or written. A database failure reported as false becomes
// LWVReconciliationException, so a returned record has been stored.
FolderInformation LocalFileHierarchy::ReconcileFolderInformationForPath(
    const std::wstring& path, const std::wstring& parentFolderID, bool mustExist) {
  const FolderInformation disk = GetFileSystemFolderInformation(path, parentFolderID, mustExist);
  FolderInformation result;
  if (!ReconcileLWVFolderInfoWithFileSysFolderInfo(result, disk)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Unable to reconcile folder information for path:"
                     << path << L", parentFolderID:" << parentFolderID);
    throw LWVReconciliationException();
  }
  return result;
}

FileInformation LocalFileHierarchy::ReconcileFileInformationForPath(
    const std::wstring& path, const std::wstring& parentFolderID, bool mustExist) {
  // If the file's ID cannot be obtained this throws, and no row is written for it.
  const FileInformation disk = GetFileSystemFileInformation(path, parentFolderID, mustExist);
  FileInformation result;
  if (!ReconcileLWVFileInfoWithFileSysFileInfo(result, disk)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Unable to reconcile file information for path:"
                     << path << L", parentFolderID:" << parentFolderID);
    throw LWVReconciliationException();
  }
  return result;
}

}  // namespace ZEV
