/*
 * Builds nodes over the folder records and settles their check states in two passes. A click
 * changes and marks one node; the downward pass has to spread that state before the upward pass
 * derives folder states from their subfolders. State changes go through setSelected, so the
 * records follow at once.
 */
#include "windows/selectivesync/SelectiveSyncTree.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>

namespace ZEV {

SelectiveSyncTree::NodePtr SelectiveSyncTree::processDataChild(
    const boost::shared_ptr<SyncSelectFolderInfo>& record) {
  const NodePtr node = SelectiveSyncTreeNodeData::selectiveSyncTreeNodeDataFromTreeSource(record);
  for (const boost::shared_ptr<SyncSelectFolderInfo>& child : record->Children()) {
    node->addChild(processDataChild(child));
  }
  // Reorders only the node pointers: the records keep their own order, and names that differ only
  // in case stay in record order.
  std::stable_sort(node->children().begin(), node->children().end(),
                   [](const NodePtr& a, const NodePtr& b) {
                     return boost::algorithm::ilexicographical_compare(a->name(), b->name());
                   });
  return node;
}

void SelectiveSyncTree::click(SelectiveSyncTreeNodeData& node) {
  const int state = node.selected() == 0 ? 1 : 0;
  node.setSelected(state);
  node.setUserSelected(state == 1);
  node.setUpdated(true);
}

void SelectiveSyncTree::processUpdatedForChildSelection(const Roots& roots) {
  for (const NodePtr& root : roots) {
    // Nothing lies above a root, so no state is imposed on it; its own mark decides what its
    // children receive.
    processChildNode(*root, false, false);
  }
}

void SelectiveSyncTree::processChildNode(SelectiveSyncTreeNodeData& node, bool selection,
                                         bool apply) {
  if (apply) {
    node.setSelected(selection ? 1 : 0);
    node.setUserSelected(true);
    node.setUpdated(true);
  }
  // Read after the block above, so an imposed state and its mark travel down the whole branch.
  // Below an unmarked node, apply is false and the children keep their states.
  const bool sel = node.selected() == 1;
  const bool upd = node.updated();
  for (const NodePtr& child : node.children()) {
    processChildNode(*child, sel, upd);
  }
  // A mark left behind would make the next pass overwrite choices made further down since.
  node.setUpdated(false);
}

void SelectiveSyncTree::processDataForMixedState(const Roots& roots) {
  for (const NodePtr& root : roots) {
    processNodes(*root);
  }
}

int SelectiveSyncTree::processNodes(SelectiveSyncTreeNodeData& node) {
  std::size_t on = 0;
  std::size_t mixed = 0;
  for (const NodePtr& child : node.children()) {
    const int state = processNodes(*child);
    on += state == 1 ? 1 : 0;
    mixed += state == -1 ? 1 : 0;
  }
  const std::size_t n = node.children().size();
  int state = node.selected();
  // Children are settled first. States 1, 0 and -1 give on = 1, mixed = 1, n = 3, so the folder
  // becomes -1 even if it was 0, and its record then counts as selected.
  if (n > 0 && on == n) {
    state = 1;
  } else if ((on > 0 && on != n) || mixed > 0) {
    state = -1;
  } else if (n > 0 && state != 0) {
    // Selected (or already mixed) with no subfolder on: the folder itself stays selected.
    state = -1;
  }
  node.setSelected(state);
  return state;
}

void SelectiveSyncTree::buildSelectedFolderSet(const Roots& roots) {
  for (const NodePtr& root : roots) {
    root->setSelected(root->selected());
    buildSelectedFolderSet(root->children());
  }
}

void SelectiveSyncTree::selectAllFolders(const Roots& roots) {
  for (const NodePtr& root : roots) {
    processChildNode(*root, true, true);
  }
}

std::wstring SelectiveSyncTree::folderPath(const SelectiveSyncTreeNodeData& node) {
  std::wstring path = node.name();
  for (const SelectiveSyncTreeNodeData* up = node.parent(); up != nullptr; up = up->parent()) {
    path = up->name() + L"/" + path;
  }
  return path;
}

}  // namespace ZEV
