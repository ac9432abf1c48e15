#pragma once

#include <QAbstractItemModel>

#include "windows/selectivesync/SelectiveSyncTree.h"

namespace ZEV {

// The outline's model over the selective-sync node tree (one column). A click on a check box
// toggles the node by the tree's rule, whatever state the view proposes, and reports
// checkBoxClicked; the window then runs the passes and calls refresh().
//
// Thread contract: main thread.
class SelectiveSyncTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit SelectiveSyncTreeModel(QObject* parent = nullptr);

  void setRoots(const SelectiveSyncTree::Roots& roots);
  const SelectiveSyncTree::Roots& roots() const { return mRoots; }
  // Every row's data may have changed.
  void refresh();
  SelectiveSyncTreeNodeData* node(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void checkBoxClicked();

 private:
  const std::vector<SelectiveSyncTree::NodePtr>& childrenOf(const QModelIndex& parent) const;
  void refreshBelow(const QModelIndex& parent);

  SelectiveSyncTree::Roots mRoots;
};

}  // namespace ZEV
