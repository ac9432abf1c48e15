/*
 * Turns one node of the selective sync tree into what an item view asks for: text, check state,
 * icon, tool tip and item flags. The functions keep no state and work from the node passed in.
 * imageFor is the central decision, since the icon, the tool tip and whether the box can be
 * toggled all follow from it.
 */
#include "windows/selectivesync/CheckBoxTextCell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "agent/Translation.h"

namespace ZEV {
namespace {

// The mark's coordinates in MarkedFolder assume this size: the circle ends at 8.5 + 7 = 15.5, just
// inside 16.
constexpr int kIconSize = 16;


// A folder with a small mark in its lower right corner.
QPixmap MarkedFolder(const QColor& mark, bool lock) {
  QPixmap pixmap =
      QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(kIconSize, kIconSize);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::white);
  painter.setBrush(mark);
  if (lock) {
    painter.drawRoundedRect(QRectF(8.5, 9.5, 7, 6), 1, 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(mark, 1.5));
    // Qt counts angles in sixteenths of a degree, so this draws the upper half circle, the shackle
    // of the lock.
    painter.drawArc(QRectF(9.5, 6, 5, 6), 0, 180 * 16);
  } else {
    painter.drawEllipse(QRectF(8.5, 8.5, 7, 7));
  }
  return pixmap;
}

}  // namespace

// The order matters: local content wins over read-only, and read-only over shared. A shared,
// read-only node without local content gets the read-only image.
CheckBoxTextCell::Image CheckBoxTextCell::imageFor(const SelectiveSyncTreeNodeData& node) {
  if (node.isLocal() || node.hasLocal()) {
    return kLocalContentImage;
  }
  if (node.readOnly()) {
    return kReadOnlyImage;
  }
  return node.shared() ? kSharedImage : kNotSharedImage;
}

QIcon CheckBoxTextCell::icon(Image image) {
  switch (image) {
    case kLocalContentImage:
      return QIcon(QApplication::style()
                       ->standardIcon(QStyle::SP_MessageBoxWarning)
                       .pixmap(kIconSize, kIconSize));
    case kReadOnlyImage:
      return QIcon(MarkedFolder(QColor(0x70, 0x70, 0x70), true));
    case kSharedImage:
      return QIcon(MarkedFolder(QColor(0x2a, 0x7a, 0xd5), false));
    case kNotSharedImage:
      break;
  }
  return QIcon(
      QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(kIconSize, kIconSize));
}

bool CheckBoxTextCell::checkBoxEnabled(const SelectiveSyncTreeNodeData& node) {
  return imageFor(node) != kLocalContentImage;
}

// 1 is checked and 0 unchecked; any other value, such as 2 or -1, shows as partially checked.
Qt::CheckState CheckBoxTextCell::checkState(int selected) {
  if (selected == 1) {
    return Qt::Checked;
  }
  return selected == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

QVariant CheckBoxTextCell::data(const SelectiveSyncTreeNodeData& node, int role) {
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdWString(node.name());
    case Qt::CheckStateRole:
      return checkState(node.selected());
    case Qt::DecorationRole:
      return icon(imageFor(node));
    case Qt::ToolTipRole:
      if (!checkBoxEnabled(node)) {
        return Tr("This folder holds files that exist only on this computer.");
      }
      return QVariant();
    default:
      return QVariant();
  }
}

Qt::ItemFlags CheckBoxTextCell::flags(const SelectiveSyncTreeNodeData& node) {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A node with local content stays enabled and selectable; only its check box cannot be toggled
  // by the user.
  if (checkBoxEnabled(node)) {
    flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

}  // namespace ZEV
