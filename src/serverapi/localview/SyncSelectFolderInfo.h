#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEV {

// One folder of the selective-sync window's tree: its name and parent path, its own size,
// the selection the user sees (synced) next to the one it started with, its kind flags and
// its children. The byte total of a folder and its descendants is computed on demand and kept
// until the selection changes.
//
// Thread contract: none; a tree is built, shown and written back on the main thread.
class SyncSelectFolderInfo {
 public:
  SyncSelectFolderInfo(const std::wstring& name, const std::wstring& parentPath, bool synced,
                       bool shared, bool readOnly, bool local, bool hasLocalFileContent,
                       std::int64_t ownBytes, const std::wstring& folderID);

  std::wstring FolderName() const { return name_; }
  std::wstring ParentPath() const { return parentPath_; }
  std::wstring FolderId() const { return folderID_; }
  bool IsSynced() const { return synced_; }
  bool IsShared() const { return shared_; }
  bool IsReadOnly() const { return readOnly_; }
  bool IsLocal() const { return local_; }
  bool HasLocalFileContent() const { return hasLocalFileContent_; }
  bool HasLocalChildFolders() const { return hasLocalChildFolders_; }
  bool IsRoot() const { return root_; }

  void SetFolderName(const std::wstring& name) { name_ = name; }
  void SetIsRoot(bool root) { root_ = root; }
  void SetHasLocalChildFolders(bool has) { hasLocalChildFolders_ = has; }
  void AddChild(const boost::shared_ptr<SyncSelectFolderInfo>& child) {
    children_.push_back(child);
  }
  // Also marks the byte total stale.
  void SetIsSynced(bool synced);
  // True when the selection differs from the one the node was made with.
  bool SyncStateChanged() const { return synced_ != InitialSynced; }
  // Marks the byte total stale (a child's selection changed).
  void ChildrenChangedState() { TotalStale = true; }
  // Own bytes when synced, plus the totals of all children, recomputed when stale. Children
  // are always asked with keepStale, so they recompute every time; the node asked without it
  // keeps its total until it is marked stale again.
  std::int64_t BytesThisFolderAndChildren(bool keepStale);
  std::vector<boost::shared_ptr<SyncSelectFolderInfo>>& Children() { return children_; }

 private:
  std::wstring name_;
  std::wstring parentPath_;
  std::int64_t OwnBytes;
  std::int64_t TotalBytes = 0;
  bool TotalStale = true;
  bool synced_;
  bool shared_;
  bool readOnly_;
  bool local_;
  bool hasLocalFileContent_;
  bool hasLocalChildFolders_ = false;
  bool InitialSynced;
  bool root_ = false;
  std::wstring folderID_;
  std::vector<boost::shared_ptr<SyncSelectFolderInfo>> children_;
};

}  // namespace ZEV
