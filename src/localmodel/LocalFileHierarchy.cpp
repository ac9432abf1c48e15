// Construction, listeners, the workspace-owner flag and the named lock.

#include "localmodel/LocalFileHierarchy.h"

#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/LocalFileHierarchyNames.h"

namespace ZEV {

LocalFileHierarchy::LocalFileHierarchy(const std::wstring& rootPath,
                                       const std::wstring& lwvDatabasePath,
                                       const std::wstring& idDatabasePath,
                                       const std::wstring& tempFolder, bool renameOnConflict)
    : mRenameOnConflict(renameOnConflict), mRootPath(rootPath), mChangeListeners(rootPath) {
  AutoPool pool;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFile,
               L"LocalFileHierarchy instantiated. using path: " << rootPath);
  mTempFolder = tempFolder.empty() ? ZEVFS::GetTempFolderspec() : tempFolder;
  mRenameOnConflict = true;
  mLWVDatabase = boost::make_shared<SQLiteSelectiveSyncLWVDatabase>(lwvDatabasePath);
  mIDDatabase = boost::make_shared<SQLiteGUIDMapDatabase>(idDatabasePath);
  // Read before the root's row is rewritten below, so that a root replaced
  // since the last run is still seen as replaced by the first Update.
  std::wstring recordedRootID;
  std::wstring rootSyncID;
  std::wstring rootIDPath;
  if (mIDDatabase->GetGUIDWithFileIDPath(LOCAL_WORKSPACE_GUID, rootSyncID)) {
    mIDDatabase->GetGUIDMap(rootSyncID, recordedRootID, rootIDPath);
  }
  // The empty parent ID makes the root's parent resolve from disk, so the
  // root record's parent is never empty.
  mTopLevelFolder = ReconcileFolderInformationForPath(rootPath, std::wstring(), true);
  mRootObjectID = recordedRootID.empty() ? GetFileObjectID(rootPath) : recordedRootID;
}

LocalFileHierarchy::~LocalFileHierarchy() = default;

void LocalFileHierarchy::AddFileChangeListener(IFileHierarchyChangeListener* listener) {
  mChangeListeners.AddFileChangeListener(listener);
}

void LocalFileHierarchy::RemoveFileChangeListener(IFileHierarchyChangeListener* listener) {
  mChangeListeners.RemoveFileChangeListener(listener);
}

void LocalFileHierarchy::SetWorkspaceOwner() { mWorkspaceOwner = true; }

bool LocalFileHierarchy::IsWSOwner() const { return mWorkspaceOwner; }

ZEVMutexBase& LocalFileHierarchy::SystemMutex() {
  if (!mSystemMutex) {
    mSystemMutex = boost::make_shared<ZEVSyncMutex>(String::kLFHSystemMutexName);
  }
  return *mSystemMutex;
}

}  // namespace ZEV
