// Construction, listeners, the workspace-owner flag and the named lock.

#include "localmodel/hierarchy/LocalFileHierarchy.h"

#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchyNames.h"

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
  // The root's file object as the ID map knows it. A root replaced since then keeps this
  // identity (GetFileGUID does not record the new one) until CheckWorkspaceRoot accepts the
  // replacement, so a replaced root is refused by every run, not only by the first.
  std::wstring rootSyncID;
  std::wstring rootIDPath;
  if (mIDDatabase->GetGUIDWithFileIDPath(LOCAL_WORKSPACE_GUID, rootSyncID)) {
    mIDDatabase->GetGUIDMap(rootSyncID, mRootObjectID, rootIDPath);
  }
  if (mRootObjectID.empty()) {
    mRootObjectID = GetFileObjectID(rootPath);
  }
  // The empty parent ID makes the root's parent resolve from disk, so the
  // root record's parent is never empty.
  mTopLevelFolder = ReconcileFolderInformationForPath(rootPath, std::wstring(), true);
}

LocalFileHierarchy::~LocalFileHierarchy() = default;

std::vector<ITransactionalDatabase*> LocalFileHierarchy::GetRecordDatabases() {
  return {mLWVDatabase.get(), mIDDatabase.get()};
}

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
