/*
 * Wraps one folder record in a tree node and keeps the record's selection in step with the node's
 * state.
 */
#include "windows/selectivesync/SelectiveSyncTreeNodeData.h"

#include <boost/make_shared.hpp>

namespace ZEV {

SelectiveSyncTreeNodeData::Ptr SelectiveSyncTreeNodeData::selectiveSyncTreeNodeDataFromTreeSource(
    const boost::shared_ptr<SyncSelectFolderInfo>& record) {
  const Ptr node = boost::make_shared<SelectiveSyncTreeNodeData>();
  node->setData(record);
  return node;
}

void SelectiveSyncTreeNodeData::setData(const boost::shared_ptr<SyncSelectFolderInfo>& record) {
  mData = record;
  mSelected = record->IsSynced() ? 1 : 0;
}

void SelectiveSyncTreeNodeData::setSelected(int state) {
  // The record holds only on or off: both 1 and -1 are stored as true. Needs setData first, since
  // mData is dereferenced.
  mData->SetIsSynced(state != 0);
  mSelected = state;
}

bool SelectiveSyncTreeNodeData::hasLocal() const {
  return !mData->IsRoot() && (mData->HasLocalFileContent() || mData->HasLocalChildFolders());
}

void SelectiveSyncTreeNodeData::addChild(const Ptr& child) {
  // A plain back pointer: the parent owns the child, never the reverse, so no ownership cycle
  // arises.
  child->mParent = this;
  mChildren.push_back(child);
}

}  // namespace ZEV
