// The filtered scans of one folder on disk used by the reconciliation.

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"

namespace ZEV {

// Empty files are listed too: an empty file is content the user made (an
// empty module, a placeholder note), and leaving it out would keep it off the
// server, and keep a file emptied on purpose at its old content there, to be
// downloaded back over the empty file later.
void LocalFileHierarchy::GetFilesInFileSystem(const FolderInformation& folder,
                                              std::vector<FileInformation>& out) {
  const std::wstring path = GetPathForFolder(folder);
  std::vector<ZEVFS::FileSystemObject> entries;
  ZEVFS::GetFolderContents(path, entries,
                           ZEVFS::IteratorFlags(ZEVFS::IteratorFlags::kExcludeFolders |
                                                ZEVFS::IteratorFlags::kIncludeZeroLengthFiles));
  out.clear();
  for (const ZEVFS::FileSystemObject& entry : entries) {
    const std::wstring entryPath = ZEVFS::AppendPath(path, entry.name);
    if (entry.isDirectory) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] Get files in file system: Non filer returned. Continuing with next file: "
                       << entryPath);
    } else if (ZEVFS::IsSyncableFilename(entry.name)) {
      out.push_back(GetFileSystemFileInformation(entryPath, folder.GetFolderID(), false));
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"[LWV] Get files in file system retrieved syncable file: "
                       << entryPath << L"  " << &out.back());
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"[LWV] Get files in file system: skipping un-syncable file: " << entryPath);
    }
  }
}

void LocalFileHierarchy::GetSubfoldersInFileSystem(const FolderInformation& folder,
                                                   std::vector<FolderInformation>& out) {
  const std::wstring path = GetPathForFolder(folder);
  std::vector<ZEVFS::FileSystemObject> entries;
  ZEVFS::GetFolderContents(path, entries,
                           ZEVFS::IteratorFlags(ZEVFS::IteratorFlags::kExcludeFiles));
  out.clear();
  for (const ZEVFS::FileSystemObject& entry : entries) {
    const std::wstring entryPath = ZEVFS::AppendPath(path, entry.name);
    if (!entry.isDirectory) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] GetSubfolders in file system: Non folder returned. Continuing with "
                   L"next subfolder: "
                       << entryPath);
    } else if (ZEVFS::IsSyncableFilename(entry.name)) {
      out.push_back(GetFileSystemFolderInformation(entryPath, folder.GetFolderID(), false));
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"[LWV] GetSubfolders in file system retrieved syncable folder: "
                       << entryPath << L"  " << &out.back());
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"[LWV] GetSubfolders in file system: skipping un-syncable folder: "
                       << entryPath);
    }
  }
}

}  // namespace ZEV
