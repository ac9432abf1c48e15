/*
 * Edits a permission cell with a combo box of the two permission texts. The view creates the
 * editor, fills it from the model's edit role and, on commit, has the chosen text written back
 * through setData().
 */
#include "windows/sharewindow/PermissionItemDelegate.h"

#include <QComboBox>

#include "windows/sharewindow/ManageTableDataSource.h"

namespace ZEV {

QWidget* PermissionItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
  QComboBox* choice = new QComboBox(parent);
  choice->addItems(
      {ManageTableDataSource::PermissionText(true), ManageTableDataSource::PermissionText(false)});
  // A choice ends the edit at once, as a pop-up cell does.
  connect(choice, qOverload<int>(&QComboBox::activated), this, [this, choice] {
    // The signals are not const but createEditor() is, hence the casts. Committing must come
    // first, since closing lets the view discard the editor with its choice.
    emit const_cast<PermissionItemDelegate*>(this)->commitData(choice);
    emit const_cast<PermissionItemDelegate*>(this)->closeEditor(choice);
  });
  return choice;
}

void PermissionItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // Selects the entry with the same text; this works because the model and the entries both take
  // their wording from PermissionText().
  static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void PermissionItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
  model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

}  // namespace ZEV
