// Lookups by ID and by path, child lists, temporary paths and name tests.

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"

namespace ZEV {

FolderInformation LocalFileHierarchy::GetTopLevelFolder() { return mTopLevelFolder; }

// Answers from the rows of the local view, not from the disk, so a deselected folder that has a
// row but no folder on disk can be in the list. Direct children only; a caller that needs the
// whole tree recurses itself.
void LocalFileHierarchy::GetSubfolders(const FolderInformation& folder,
                                       std::vector<FolderInformation>& subfolders) {
  mLWVDatabase->GetChildFolders(folder.GetFolderID(), subfolders);
}

// As with the subfolders, these are rows: a file whose content this disk does not hold can be
// among them, which IsContentLess tells.
void LocalFileHierarchy::GetFiles(const FolderInformation& folder,
                                  std::vector<FileInformation>& files) {
  mLWVDatabase->GetFilesInFolder(folder.GetFolderID(), files);
}

// An ID says nothing about where to look on disk, so unlike the lookups by path this one has no
// fallback: without a row it logs and throws.
FolderInformation LocalFileHierarchy::GetFolderInformationByID(const std::wstring& folderID) {
  FolderInformation folder;
  if (!mLWVDatabase->GetFolderInformation(folderID, folder)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find LWV folder information for folder id " << folderID);
    throw FileNotFoundException();
  }
  return folder;
}

FileInformation LocalFileHierarchy::GetFileInformationByID(const std::wstring& fileID) {
  FileInformation file;
  if (!mLWVDatabase->GetFileInformation(fileID, file)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find LWV file information for file id " << fileID);
    throw FileNotFoundException();
  }
  return file;
}

FileInformation LocalFileHierarchy::GetFileInformationByUnivID(const std::wstring& univID) {
  FileInformation file;
  if (!mLWVDatabase->GetFileInformationByUnivID(univID, file)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find LWV file information for universal file id " << univID);
    throw FileNotFoundException();
  }
  return file;
}

// A lookup that may write: a folder on disk without a row is recorded on the way. With only the
// root recorded, asking for root/a/b recurses to root/a and then to the root, whose row ends the
// recursion; then a is recorded, and b last.
FolderInformation LocalFileHierarchy::GetFolderInformationForPath(const std::wstring& path) {
  const std::wstring id = GetFileGUID(path);
  FolderInformation folder;
  if (mLWVDatabase->GetFolderInformation(id, folder)) {
    return folder;
  }
  // Reached only without a row. It also ends the recursion when an ancestor is not on disk, before
  // anything below it is recorded.
  if (!ZEVFS::FolderExists(path)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not find LWV folder information for " << path);
    throw FileNotFoundException();
  }
  // Through the interface, so that unknown ancestors are recorded top down.
  const FolderInformation parent = GetFolderInformationForPath(ZEVFS::GetParentPath(path));
  // The new row needs its parent's sync ID, so the parent has to be resolved first.
  return ReconcileFolderInformationForPath(path, parent.GetFolderID(), true);
}

// A row is returned as it stands, without comparing it with the file's present size or time. Only
// a path without a row is checked on disk and, if it qualifies, recorded.
FileInformation LocalFileHierarchy::GetFileInformationForPath(const std::wstring& path) {
  const std::wstring id = GetFileGUID(path);
  FileInformation file;
  if (mLWVDatabase->GetFileInformation(id, file)) {
    return file;
  }
  // Empty files belong to the local model like any other file (see the scans
  // of the reconciliation); a folder is never recorded as a file.
  if (ZEVFS::FileExists(path) && !ZEVFS::IsDirectory(path) && ZEVFS::IsSyncableFilespec(path)) {
    // May record several missing folders before the file itself gets its row.
    const FolderInformation parent = GetFolderInformationForPath(ZEVFS::GetParentPath(path));
    return ReconcileFileInformationForPath(path, parent.GetFolderID(), true);
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"[LWV] Could not find LWV file information for " << path);
  throw FileNotFoundException();
}

std::wstring LocalFileHierarchy::GetTempFolder() { return mTempFolder; }

std::wstring LocalFileHierarchy::GetTempFilePath() { return ZEVFS::GetTempFilespec(mTempFolder); }

// Asks the disk alone: a name held only by a row, such as that of a deselected folder, counts as
// free. The answer holds for the moment of the call and reserves nothing.
bool LocalFileHierarchy::IsUniqueName(const FolderInformation& parent, const std::wstring& name) {
  return !ZEVFS::FileExists(GetPathForFolder(parent) + L"/" + name);
}

bool LocalFileHierarchy::IsValidName(const std::wstring& name) {
  return ZEVFS::IsValidFileName(name);
}

std::wstring LocalFileHierarchy::SanitizeName(const std::wstring& name) {
  return ZEVFS::SanitizeFileName(name);
}

}  // namespace ZEV
