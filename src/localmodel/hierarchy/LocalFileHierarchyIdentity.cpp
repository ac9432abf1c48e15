// Sync IDs, ID paths and the path arithmetic of the local hierarchy.

#include <algorithm>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/LocalFileID.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"

namespace ZEV {

namespace {

bool LogFileIDs() { return IPreferences::Instance()->GetBoolSetting(LOG_FILE_IDS, false); }

}  // namespace

std::wstring LocalFileHierarchy::GetFileObjectID(const std::wstring& path) {
  bool isFolder = false;
  return GetFileObjectID(path, isFolder);
}

std::wstring LocalFileHierarchy::GetFileObjectID(const std::wstring& path, bool& isFolder) {
  try {
    return LocalFileID::ForPath(path, isFolder);
  } catch (const FileNotFoundException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not find a file or folder with the given name " << path << L".");
    throw;
  }
}

std::wstring LocalFileHierarchy::GetSyncID(const std::wstring& fileObjectID,
                                           const std::wstring& idPath) {
  return ResolveSyncID(fileObjectID, idPath, LogFileIDs());
}

std::wstring LocalFileHierarchy::ResolveSyncID(const std::wstring& fileObjectID,
                                               const std::wstring& idPath, bool logIDs,
                                               const std::function<std::wstring()>* recordAtPath) {
  if (logIDs) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"[LWV] IDCACHE: REQUEST for ZEVGUID: FSGUID:" << fileObjectID << L" FILEIDPATH:"
                                                                << idPath);
  }
  std::wstring syncID;
  std::wstring storedPath;
  // The row is rewritten whenever it does not carry the item's latest file
  // object ID and ID path. The row found by file object ID is the only row of
  // its sync ID (both are keys), so when its ID path matches too there is
  // nothing to write.
  const bool foundByObject = mIDDatabase->GetGUIDWithFileID(fileObjectID, syncID, storedPath);
  if (!foundByObject || storedPath != idPath) {
    if (!foundByObject && !mIDDatabase->GetGUIDWithFileIDPath(idPath, syncID) &&
        !AdoptUnmappedRecord(recordAtPath, idPath, syncID)) {
      syncID = IConfiguration::CreateGUID();
    }
    DatabaseTransaction transaction(mIDDatabase.get());
    mIDDatabase->CreateGUIDMap(syncID, fileObjectID, idPath);
    transaction.Commit();
  }
  if (logIDs) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] ZEVGUID returned: " << syncID);
  }
  return syncID;
}

// Every LWV record has an ID-map row, written with it (a placeholder while
// the item is not on disk). One without a row lost it to a commit of the ID
// map that did not land while the record's did: left so, the item at its
// place would be taken for a new one, sent up beside its own server copy
// under a free name, and the record, its place taken, for a deleted one.
bool LocalFileHierarchy::AdoptUnmappedRecord(const std::function<std::wstring()>* recordAtPath,
                                             const std::wstring& idPath, std::wstring& syncID) {
  if (recordAtPath == nullptr) {
    return false;
  }
  const std::wstring candidate = (*recordAtPath)();
  std::wstring objectID;
  std::wstring storedPath;
  if (candidate.empty() || mIDDatabase->GetGUIDMap(candidate, objectID, storedPath)) {
    return false;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
               L"[LWV] The record " << candidate << L" at " << idPath
                                    << L" had lost its ID-map row; it takes the item back");
  syncID = candidate;
  return true;
}

std::wstring LocalFileHierarchy::GetFileGUID(const std::wstring& path) {
  std::wstring relativePath = GetRelativePath(path);
  if (relativePath == path) {
    relativePath.clear();
  }
  bool isFolder = false;
  const std::wstring fileObjectID = GetFileObjectID(path, isFolder);
  std::wstring idPath;
  if (isFolder) {
    idPath = path == mRootPath ? std::wstring(LOCAL_WORKSPACE_GUID) : relativePath;
    std::wstring rootSyncID;
    if (path == mRootPath && fileObjectID != mRootObjectID &&
        mIDDatabase->GetGUIDWithFileIDPath(idPath, rootSyncID)) {
      // A replaced root keeps the recorded identity until CheckWorkspaceRoot accepts it.
      return rootSyncID;
    }
  } else {
    idPath = GetFileIDPath(path);
  }
  return GetSyncID(fileObjectID, idPath);
}

std::wstring LocalFileHierarchy::GetFileIDPath(const std::wstring& path) {
  const std::wstring name = ZEVFS::GetFileName(path);
  const std::wstring parent = ZEVFS::GetParentPath(path);
  const std::wstring grandparent = ZEVFS::GetParentPath(parent);
  const FolderInformation parentRecord =
      GetFileSystemFolderInformation(parent, GetFileGUID(grandparent), true);
  std::vector<FolderInformation> chain;
  GetPathToFolder(parentRecord, chain);
  std::wstring idPath;
  for (size_t i = 1; i < chain.size(); ++i) {
    idPath = ZEVFS::AppendPath(idPath, chain[i].GetFolderID());
  }
  return ZEVFS::AppendPath(idPath, name);
}

void LocalFileHierarchy::LinkLWVIDWithFSID(const std::wstring& lwvID, const std::wstring& path) {
  const std::wstring fileObjectID = GetFileObjectID(path);
  mIDDatabase->CreateGUIDMap(lwvID, fileObjectID, GetFileIDPath(path));
}

// A folder's ID path is its workspace path, so the rows of its subfolders
// go stale when it moves. Left stale, a folder later made at an old path in
// the same pass would be given the sync ID of the subfolder that lived there.
void LocalFileHierarchy::RefreshSubfolderIDPaths(const std::wstring& folderPath) {
  std::vector<ZEVFS::FileSystemObject> entries;
  ZEVFS::GetFolderContents(folderPath, entries, ZEVFS::IteratorFlags::kExcludeFiles);
  for (const ZEVFS::FileSystemObject& entry : entries) {
    if (!entry.isDirectory) {
      continue;
    }
    const std::wstring path = ZEVFS::AppendPath(folderPath, entry.name);
    std::wstring fileObjectID;
    try {
      fileObjectID = LocalFileID::ForPath(path);
    } catch (const FileNotFoundException&) {
      continue;  // gone meanwhile; the next scan settles it
    }
    std::wstring syncID;
    std::wstring storedPath;
    const std::wstring idPath = GetRelativePath(path);
    if (mIDDatabase->GetGUIDWithFileID(fileObjectID, syncID, storedPath) && storedPath != idPath) {
      mIDDatabase->UpdateGUIDMap(syncID, fileObjectID, idPath);
    }
    RefreshSubfolderIDPaths(path);
  }
}

void LocalFileHierarchy::RemoveID(const std::wstring& syncID) {
  DatabaseTransaction transaction(mIDDatabase.get());
  mIDDatabase->RemoveGUIDMap(syncID);
  transaction.Commit();
}

bool LocalFileHierarchy::GetMappingByFileObjectID(const std::wstring& fileObjectID,
                                                  std::wstring& idPath, std::wstring& syncID) {
  std::wstring foundID;
  std::wstring foundPath;
  if (!mIDDatabase->GetGUIDWithFileID(fileObjectID, foundID, foundPath)) {
    return false;
  }
  idPath = foundPath;
  syncID = foundID;
  return true;
}

void LocalFileHierarchy::GetPathToFolder(const FolderInformation& folder,
                                         std::vector<FolderInformation>& chain) {
  // Collected from the folder up and turned round at the end: inserting each parent at the
  // front would copy the whole chain for every step.
  chain.clear();
  chain.push_back(folder);
  const std::wstring topID = mTopLevelFolder.GetFolderID();
  while (chain.back().GetFolderID() != topID) {
    FolderInformation parent;
    if (!mLWVDatabase->GetFolderInformation(chain.back().GetParentFolderID(), parent)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] Could not get parent information for folder " << &chain.back());
      throw FileNotFoundException();
    }
    // Rows are written only here, so every chain ends at the top-level
    // folder; a chain longer than any real tree means the rows form a loop.
    if (chain.size() > kMaxFolderDepth) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"[LWV] Parent chain does not reach the workspace root for folder " << &folder);
      throw FileNotFoundException();
    }
    chain.push_back(std::move(parent));
  }
  std::reverse(chain.begin(), chain.end());
}

std::wstring LocalFileHierarchy::GetPathForFolder(const FolderInformation& folder) {
  std::vector<FolderInformation> chain;
  GetPathToFolder(folder, chain);
  std::wstring path = mRootPath;
  for (size_t i = 1; i < chain.size(); ++i) {
    path = ZEVFS::AppendPath(path, chain[i].GetFolderName());
  }
  return path;
}

std::wstring LocalFileHierarchy::GetPathForFile(const FileInformation& file) {
  FolderInformation parent;
  if (!mLWVDatabase->GetFolderInformation(file.GetFolderID(), parent)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] Could not get parent information for file " << &file);
    throw FileNotFoundException();
  }
  return GetPathForFolder(parent) + L"/" + file.GetFileName();
}

std::wstring LocalFileHierarchy::GetRelativePath(const std::wstring& absolutePath) {
  if (absolutePath.size() < mRootPath.size()) {
    return absolutePath;
  }
  return absolutePath.substr(mRootPath.size());
}

std::wstring LocalFileHierarchy::GetAbsolutePath(const std::wstring& relativePath) {
  return ZEVFS::AppendPath(mRootPath, relativePath);
}

}  // namespace ZEV
