/*
 * Presents the shared node tree to a Qt view and turns check-box edits into clicks on nodes. Each
 * valid index carries a raw node pointer, which childrenOf and parent use to move down and up the
 * tree. The model changes just the clicked node; whoever receives checkBoxClicked settles the
 * other nodes and then calls refresh.
 */
#include "windows/selectivesync/SelectiveSyncTreeModel.h"

#include "windows/selectivesync/CheckBoxTextCell.h"

namespace ZEV {

SelectiveSyncTreeModel::SelectiveSyncTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void SelectiveSyncTreeModel::setRoots(const SelectiveSyncTree::Roots& roots) {
  beginResetModel();
  // Copies shared pointers, so model and caller work on the same nodes. The previous nodes are
  // held until this assignment, inside the reset, which keeps the pointers in older indexes valid
  // up to here.
  mRoots = roots;
  endResetModel();
}

void SelectiveSyncTreeModel::refresh() { refreshBelow(QModelIndex()); }

void SelectiveSyncTreeModel::refreshBelow(const QModelIndex& parent) {
  const int rows = rowCount(parent);
  if (rows == 0) {
    return;
  }
  // One dataChanged range covers siblings under a single parent, hence the recursion into every
  // row.
  emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
  for (int row = 0; row < rows; ++row) {
    refreshBelow(index(row, 0, parent));
  }
}

SelectiveSyncTreeNodeData* SelectiveSyncTreeModel::node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<SelectiveSyncTreeNodeData*>(index.internalPointer())
                         : nullptr;
}

const std::vector<SelectiveSyncTree::NodePtr>& SelectiveSyncTreeModel::childrenOf(
    const QModelIndex& parent) const {
  const SelectiveSyncTreeNodeData* up = node(parent);
  return up != nullptr ? up->children() : mRoots;
}

QModelIndex SelectiveSyncTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const std::vector<SelectiveSyncTree::NodePtr>& children = childrenOf(parent);
  if (column != 0 || row < 0 || row >= static_cast<int>(children.size())) {
    return QModelIndex();
  }
  return createIndex(row, 0, children[static_cast<std::size_t>(row)].get());
}

QModelIndex SelectiveSyncTreeModel::parent(const QModelIndex& child) const {
  const SelectiveSyncTreeNodeData* item = node(child);
  SelectiveSyncTreeNodeData* up = item != nullptr ? item->parent() : nullptr;
  if (up == nullptr) {
    return QModelIndex();
  }
  // An index needs the parent's own row, which nodes don't store, so it is searched for among the
  // parent's siblings; a top-level parent is looked up in mRoots.
  const std::vector<SelectiveSyncTree::NodePtr>& siblings =
      up->parent() != nullptr ? up->parent()->children() : mRoots;
  for (std::size_t row = 0; row < siblings.size(); ++row) {
    if (siblings[row].get() == up) {
      return createIndex(static_cast<int>(row), 0, up);
    }
  }
  return QModelIndex();
}

int SelectiveSyncTreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.isValid() && parent.column() != 0) {
    return 0;
  }
  return static_cast<int>(childrenOf(parent).size());
}

int SelectiveSyncTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SelectiveSyncTreeModel::data(const QModelIndex& index, int role) const {
  const SelectiveSyncTreeNodeData* item = node(index);
  return item != nullptr ? CheckBoxTextCell::data(*item, role) : QVariant();
}

bool SelectiveSyncTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
  SelectiveSyncTreeNodeData* item = node(index);
  if (item == nullptr || role != Qt::CheckStateRole || !CheckBoxTextCell::checkBoxEnabled(*item)) {
    return false;
  }
  // The proposed value is ignored: a mixed box goes off even when the view asks for checked.
  SelectiveSyncTree::click(*item);
  emit dataChanged(index, index);
  // Emitted after the node has changed, because the receiver's passes start from its new state and
  // mark.
  emit checkBoxClicked();
  return true;
}

Qt::ItemFlags SelectiveSyncTreeModel::flags(const QModelIndex& index) const {
  const SelectiveSyncTreeNodeData* item = node(index);
  return item != nullptr ? CheckBoxTextCell::flags(*item) : Qt::NoItemFlags;
}

}  // namespace ZEV
