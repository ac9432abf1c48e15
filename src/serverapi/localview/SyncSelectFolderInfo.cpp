/*
 * Keeps one folder's selection and adds up the bytes of the selected part of its subtree. A node
 * has no link to its parent, so SetIsSynced marks only its own total stale; the code that changes
 * a child has to call ChildrenChangedState on the ancestors, or they may return an old total.
 */
#include "serverapi/localview/SyncSelectFolderInfo.h"

namespace ZEV {

SyncSelectFolderInfo::SyncSelectFolderInfo(const std::wstring& name, const std::wstring& parentPath,
                                           bool synced, bool shared, bool readOnly, bool local,
                                           bool hasLocalFileContent, std::int64_t ownBytes,
                                           const std::wstring& folderID)
    : name_(name),
      parentPath_(parentPath),
      OwnBytes(ownBytes),
      synced_(synced),
      shared_(shared),
      readOnly_(readOnly),
      local_(local),
      hasLocalFileContent_(hasLocalFileContent),
      InitialSynced(synced),
      folderID_(folderID) {}

void SyncSelectFolderInfo::SetIsSynced(bool synced) {
  synced_ = synced;
  TotalStale = true;
}

std::int64_t SyncSelectFolderInfo::BytesThisFolderAndChildren(bool keepStale) {
  if (TotalStale) {
    // Deselecting a folder removes only its own bytes, and selected descendants still count: 10
    // own bytes, deselected, above a selected child of 5 give 5.
    std::int64_t total = synced_ ? OwnBytes : 0;
    for (const auto& child : children_) {
      total += child->BytesThisFolderAndChildren(true);
    }
    TotalBytes = total;
    if (!keepStale) {
      TotalStale = false;
    }
  }
  return TotalBytes;
}

}  // namespace ZEV
