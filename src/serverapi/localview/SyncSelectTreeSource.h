#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "localdb/records/FolderInformation.h"
#include "serverapi/localview/SyncSelectFolderInfo.h"

namespace ZEV {

class ILocalFileHierarchy;
class ISynchronizationContextSession;

// Builds the selective-sync window's folder tree from the local workspace view and writes the
// user's changes back as scheduled selection changes.
//
// A folder shows the selection it will have: the waiting schedule entry when there is one,
// otherwise SELECTED exclusive-or TOGGLESELECTED. Only read-only folders can have local file
// content (files that exist only on this machine and could not be uploaded); a folder has
// local child folders when a descendant is local, has local file content or has such children.
//
// Thread contract: static operations for the main thread. GetFullWorkspace and
// WriteChangesToDB open a synchronisation context of their own (own database connections) and
// release it before returning; the schedule is read and written under the local hierarchy's
// named lock.
class SyncSelectTreeSource {
 public:
  static constexpr const wchar_t* kRootName = L"Tarnwick";

  // The whole workspace; the root is named "Tarnwick" and marked as the root.
  static boost::shared_ptr<SyncSelectFolderInfo> GetFullWorkspace(
      boost::shared_ptr<ISynchronizationContextSession> session);
  // The same from a given hierarchy; `workspaceFolder` is the workspace folder's path.
  static boost::shared_ptr<SyncSelectFolderInfo> GetFullWorkspace(
      const boost::shared_ptr<ILocalFileHierarchy>& local, const std::wstring& workspaceFolder);
  static boost::shared_ptr<SyncSelectFolderInfo> CreateChild(
      FolderInformation& folder, const boost::shared_ptr<ILocalFileHierarchy>& local,
      const std::wstring& parentPath, const std::map<std::wstring, bool>& scheduled);

  // Schedules every changed node below the root (also when none changed: an empty schedule
  // write).
  static void WriteChangesToDB(boost::shared_ptr<SyncSelectFolderInfo> tree,
                               boost::shared_ptr<ISynchronizationContextSession> session);
  static void WriteChangesToDB(const boost::shared_ptr<SyncSelectFolderInfo>& tree,
                               const boost::shared_ptr<ILocalFileHierarchy>& local);
  // Appends, in pre-order, a record with the FolderID and the wanted SELECTED of every changed
  // node that is not the root.
  static void WriteInfoAndChildrenToDB(const boost::shared_ptr<SyncSelectFolderInfo>& node,
                                       const boost::shared_ptr<ILocalFileHierarchy>& local,
                                       std::vector<FolderInformation>& changes);
  static bool CheckIfFolderHasLocalFileContent(const boost::shared_ptr<ILocalFileHierarchy>& local,
                                               FolderInformation& folder);
};

}  // namespace ZEV
