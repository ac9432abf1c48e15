/*
 * Converts the local folder hierarchy into a tree of window nodes and turns the edited tree back
 * into schedule records. Reading starts at the top-level folder with the waiting schedule, and
 * CreateChild recurses through the subfolders, deriving sizes and local-content flags on the way
 * back up. Writing walks the same tree, collects the changed nodes and hands them over in one
 * call. The tree keeps no reference to the hierarchy, so it stays usable between the two phases
 * after the context has gone.
 */
#include "serverapi/localview/SyncSelectTreeSource.h"

#include <algorithm>

#include "foundation/DecimalText.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IConfiguration.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SelectionState.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"

namespace ZEV {

namespace {

// Sizes are stored as decimal text; a text that does not parse counts as 0 bytes.
std::int64_t OwnBytes(const FolderInformation& folder) {
  long long bytes = 0;
  return ParseDecimalInt64(folder.GetFolderSize(), bytes) ? bytes : 0;
}

}  // namespace

boost::shared_ptr<SyncSelectFolderInfo> SyncSelectTreeSource::GetFullWorkspace(
    boost::shared_ptr<ISynchronizationContextSession> session) {
  ServerSynchronizationContext context(std::move(session));
  return GetFullWorkspace(context.GetLocalFolders(),
                          IConfiguration::RawFactory()->GetWorkspaceUserFolderspec());
}

boost::shared_ptr<SyncSelectFolderInfo> SyncSelectTreeSource::GetFullWorkspace(
    const boost::shared_ptr<ILocalFileHierarchy>& local, const std::wstring& workspaceFolder) {
  FolderInformation top = local->GetTopLevelFolder();
  std::map<std::wstring, bool> scheduled;
  local->GetFoldersScheduledForSelectedSync(scheduled);
  const boost::shared_ptr<SyncSelectFolderInfo> root =
      CreateChild(top, local, ZEVFS::GetParentPath(workspaceFolder), scheduled);
  // The display name is set only after the whole tree is built, because CreateChild uses the
  // record's real name for the children's paths. With workspace folder C:\Data\W and a top record
  // named W, the first level gets the parent path C:\Data\W, not one ending in the display name.
  root->SetFolderName(kRootName);
  root->SetIsRoot(true);
  return root;
}

// Builds the subfolders' nodes before the folder's own, since its byte count and its
// local-children flag depend on them.
boost::shared_ptr<SyncSelectFolderInfo> SyncSelectTreeSource::CreateChild(
    FolderInformation& folder, const boost::shared_ptr<ILocalFileHierarchy>& local,
    const std::wstring& parentPath, const std::map<std::wstring, bool>& scheduled) {
  const auto entry = scheduled.find(folder.GetFolderID());
  // A schedule entry wins even when it is false, so a folder waiting to be deselected already
  // shows as deselected.
  const bool synced = entry != scheduled.end() ? entry->second : WantedSelection(folder);
  // The read-only test comes first and spares other folders the file listing.
  const bool hasLocalFileContent =
      folder.IsReadOnly() && CheckIfFolderHasLocalFileContent(local, folder);
  std::vector<FolderInformation> subfolders;
  local->GetSubfolders(folder, subfolders);
  const std::wstring childrenPath = ZEVFS::AppendPath(parentPath, folder.GetFolderName());
  std::vector<boost::shared_ptr<SyncSelectFolderInfo>> children;
  bool hasLocalChildFolders = false;
  // The server's folder size already holds its subfolders' sizes; a node's own bytes are only
  // its direct files, or the window's total would count each file once per level above it.
  std::int64_t ownBytes = OwnBytes(folder);
  for (FolderInformation& subfolder : subfolders) {
    // A folder of 100 bytes with subfolders of 30 and 50 keeps 20 as its own. If the recorded
    // sizes disagree, say 100 against 60 and 50, the result is -10, which the node creation below
    // raises to 0.
    ownBytes -= OwnBytes(subfolder);
    children.push_back(CreateChild(subfolder, local, childrenPath, scheduled));
    const SyncSelectFolderInfo& child = *children.back();
    // Taking in the child's own flag carries local content up through every level, so a local
    // folder deep down marks all its ancestors.
    hasLocalChildFolders = hasLocalChildFolders || child.IsLocal() ||
                           child.HasLocalFileContent() || child.HasLocalChildFolders();
  }
  const boost::shared_ptr<SyncSelectFolderInfo> node(new SyncSelectFolderInfo(
      folder.GetFolderName(), parentPath, synced,
      folder.GetFolderType() == FolderInformation::Shared, folder.IsReadOnly(),
      folder.IsLocalContent(), hasLocalFileContent, std::max<std::int64_t>(ownBytes, 0),
      folder.GetFolderID()));
  for (const auto& child : children) {
    node->AddChild(child);
  }
  node->SetHasLocalChildFolders(hasLocalChildFolders);
  return node;
}

void SyncSelectTreeSource::WriteChangesToDB(
    boost::shared_ptr<SyncSelectFolderInfo> tree,
    boost::shared_ptr<ISynchronizationContextSession> session) {
  ServerSynchronizationContext context(std::move(session));
  WriteChangesToDB(tree, context.GetLocalFolders());
}

// All changes are gathered before the single schedule call, so the hierarchy receives the complete
// set at once.
void SyncSelectTreeSource::WriteChangesToDB(const boost::shared_ptr<SyncSelectFolderInfo>& tree,
                                            const boost::shared_ptr<ILocalFileHierarchy>& local) {
  std::vector<FolderInformation> changes;
  WriteInfoAndChildrenToDB(tree, local, changes);
  local->ScheduleFoldersForSelectedSync(changes);
}

void SyncSelectTreeSource::WriteInfoAndChildrenToDB(
    const boost::shared_ptr<SyncSelectFolderInfo>& node,
    const boost::shared_ptr<ILocalFileHierarchy>& local, std::vector<FolderInformation>& changes) {
  // A node toggled twice is back at its initial selection and yields no record. The root and nodes
  // without a parent path are skipped too.
  if (node->SyncStateChanged() && !node->ParentPath().empty() && !node->IsRoot()) {
    FolderInformation change;
    change.SetFolderID(node->FolderId());
    change.SetSelectedForSync(node->IsSynced());
    changes.push_back(change);
  }
  // The descent does not depend on the test above, because an unchanged folder can have changed
  // descendants.
  for (const auto& child : node->Children()) {
    WriteInfoAndChildrenToDB(child, local, changes);
  }
}

// Stops at the first local file, as one is enough for the answer.
bool SyncSelectTreeSource::CheckIfFolderHasLocalFileContent(
    const boost::shared_ptr<ILocalFileHierarchy>& local, FolderInformation& folder) {
  std::vector<FileInformation> files;
  local->GetFiles(folder, files);
  for (const FileInformation& file : files) {
    if (file.IsLocalContent()) {
      return true;
    }
  }
  return false;
}

}  // namespace ZEV
