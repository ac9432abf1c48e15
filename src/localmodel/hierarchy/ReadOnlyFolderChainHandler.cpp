/*
 * Collects the read-only folders from a path upward, clears their read-only state on construction
 * and sets it again on destruction. The chain is filled once, lowest folder first, and both later
 * steps work from it alone.
 */
#include "localmodel/hierarchy/ReadOnlyFolderChainHandler.h"

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"

namespace ZEV {

ReadOnlyFolderChainHandler::ReadOnlyFolderChainHandler(std::wstring lowestFolderPath,
                                                       ILocalFileHierarchy& hierarchy) {
  // The order matters: all lookups finish before the first folder is unlocked. If one throws, the
  // destructor does not run, so nothing could be relocked.
  BuildFolderLockList(lowestFolderPath, hierarchy);
  UnlockFolderHierarchy();
}

ReadOnlyFolderChainHandler::~ReadOnlyFolderChainHandler() { RelockFolderHierarchy(); }

void ReadOnlyFolderChainHandler::BuildFolderLockList(const std::wstring& lowestFolderPath,
                                                     ILocalFileHierarchy& hierarchy) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kROLocker,
               L"Enter BuildFolderLockList: lowestLevelFolder: " << lowestFolderPath);
  const std::wstring rootPath = hierarchy.GetPathForFolder(hierarchy.GetTopLevelFolder());
  std::wstring path = lowestFolderPath;
  // A change that creates missing folders on the way starts below the
  // lowest folder that exists: the chain begins there.
  while (path.size() > rootPath.size() && !ZEVFS::FileExists(path)) {
    path = ZEVFS::GetParentPath(path);
  }
  // Above the root lie folders that are not the agent's to unlock (and whose
  // lookup would record them in the LWV).
  while (!path.empty() && path.size() >= rootPath.size()) {
    if (!hierarchy.GetFolderInformationForPath(path).IsReadOnly()) {
      break;
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kROLocker,
                 L"BuildFolderLockList: Pushing parent readonly path: " << path);
    mChain.push_back(path);
    if (path == rootPath) {
      break;
    }
    path = ZEVFS::GetParentPath(path);
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kROLocker,
               L"Exit BuildFolderLockList: last folder: " << path << L"   Backtrack size: "
                                                          << mChain.size());
}

void ReadOnlyFolderChainHandler::UnlockFolderHierarchy() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kROLocker,
               L"Enter UnlockFolderHierarchy: backtrack size: " << mChain.size());
  // Reversed, so the topmost folder opens first and each lower one is reached through parents
  // already unlocked.
  for (auto it = mChain.rbegin(); it != mChain.rend(); ++it) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kROLocker, L"Unlocking folder: " << *it);
    ZEVFS::SetFilesysFolderReadOnlyState(*it, false);
  }
}

void ReadOnlyFolderChainHandler::RelockFolderHierarchy() {
  // Runs lowest first, the mirror of unlocking. The rows are not read again, so a folder is
  // relocked even if its row changed meanwhile.
  for (const std::wstring& path : mChain) {
    ZEVFS::SetFilesysFolderReadOnlyState(path, true);
  }
}

}  // namespace ZEV
