/*
 * Presents a shared participant list as a flat Qt table and writes an owner's edits back to it.
 * The view's data() and setData() calls translate column and role into an identifier, then go
 * through objectValue() and setObjectValue(), which can also be called directly. No cell values
 * are cached here: they are read from the list at each request. The list is shared with whoever
 * else holds the pointer, so edits made here are visible there.
 */
#include "windows/sharewindow/ManageTableDataSource.h"

#include "windows/share/SharedUsersList.h"
#include "windows/sharewindow/MailLink.h"
#include "windows/sharewindow/ShareWindowLayout.h"

namespace ZEV {
namespace {

QString StatusText(const std::wstring& status) {
  if (status == L"INVITED") {
    return ShareWindowLayout::Localized("Invited");
  }
  if (status == L"ACCEPTED") {
    return ShareWindowLayout::Localized("Accepted");
  }
  if (status == L"DECLINED") {
    return ShareWindowLayout::Localized("Declined");
  }
  if (status == L"OWNER") {
    return ShareWindowLayout::Localized("Owner");
  }
  return QString();
}

}  // namespace

ManageTableDataSource::ManageTableDataSource(boost::shared_ptr<SharedUsersList> users,
                                             QObject* parent)
    : QAbstractTableModel(parent), mUsers(std::move(users)) {}

QString ManageTableDataSource::Identifier(int column) {
  switch (column) {
    case kEmail:
      return QStringLiteral("Email");
    case kPermission:
      return QStringLiteral("Permission");
    case kStatus:
      return QStringLiteral("Status");
    case kRemove:
      return QStringLiteral("Remove");
    default:
      // No column has an empty identifier, so objectValue() answers it with an empty text and
      // setObjectValue() refuses it.
      return QString();
  }
}

QString ManageTableDataSource::PermissionText(bool canWrite) {
  return ShareWindowLayout::Localized(canWrite ? "View, modify" : "View");
}

QVariant ManageTableDataSource::objectValue(const QString& identifier, int row) const {
  // This also covers a missing list: rowCount() is then 0 and no row passes, so mUsers can be
  // dereferenced below.
  if (row < 0 || row >= rowCount()) {
    return QString();
  }
  const SharedUser user = mUsers->User(row);
  if (identifier == Identifier(kEmail)) {
    return QString::fromStdWString(user.Email());
  }
  if (identifier == Identifier(kPermission)) {
    return PermissionText(user.CanWrite());
  }
  if (identifier == Identifier(kStatus)) {
    return StatusText(user.Status());
  }
  if (identifier == Identifier(kRemove)) {
    return user.Remove() ? 1 : 0;
  }
  return QString();
}

bool ManageTableDataSource::Editable() const { return mUsers && mUsers->IsOwner(); }

bool ManageTableDataSource::setObjectValue(const QVariant& value, const QString& identifier,
                                           int row) {
  // Editability is checked here as well as in flags(), because this method can be called without
  // going through the view.
  if (!Editable() || row < 0 || row >= rowCount()) {
    return false;
  }
  SharedUser user = mUsers->User(row);
  if (identifier == Identifier(kPermission)) {
    // The choice arrives as its localized text. Only an exact match with the "View, modify" text
    // grants writing; any other value means view only.
    user.SetCanWrite(value.toString() == PermissionText(true));
  } else if (identifier == Identifier(kRemove)) {
    user.SetRemove(value.toBool());
  } else {
    return false;
  }
  // user is a local object, so the change reaches the list only through this call.
  mUsers->SetUser(user, row);
  return true;
}

bool ManageTableDataSource::anyReadOnlyUsers() const {
  // The null test is part of the loop condition: without a list the loop does not run and the
  // answer is false.
  for (long i = 0; mUsers && i < mUsers->Count(); ++i) {
    if (!mUsers->User(i).CanWrite()) {
      return true;
    }
  }
  return false;
}

int ManageTableDataSource::rowCount(const QModelIndex& parent) const {
  // In a flat table a valid parent is a cell, and cells have no children.
  return parent.isValid() || !mUsers ? 0 : static_cast<int>(mUsers->Count());
}

int ManageTableDataSource::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ManageTableDataSource::data(const QModelIndex& index, int role) const {
  const QString identifier = Identifier(index.column());
  if (index.column() == kRemove) {
    if (role == Qt::CheckStateRole) {
      return objectValue(identifier, index.row()).toInt() ? Qt::Checked : Qt::Unchecked;
    }
    // Nothing is returned for the display role, so the cell shows its check box without a 0 or 1
    // beside it.
    return QVariant();
  }
  if (role == kLinkRole && index.column() == kEmail) {
    return MailLink::ForAddress(objectValue(identifier, index.row()).toString());
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    return objectValue(identifier, index.row());
  }
  return QVariant();
}

bool ManageTableDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
  // This local hides the method of the same name. It carries the value in the form
  // setObjectValue() expects: text for Permission, a bool for Remove.
  QVariant objectValue = value;
  if (index.column() == kRemove) {
    if (role != Qt::CheckStateRole) {
      return false;
    }
    // The view sends a check state, not a bool. Comparing with Qt::Checked makes a partially
    // checked state count as false, where a plain conversion to bool would give true.
    objectValue = value.toInt() == Qt::Checked;
  } else if (role != Qt::EditRole) {
    return false;
  }
  if (!setObjectValue(objectValue, Identifier(index.column()), index.row())) {
    return false;
  }
  // Sent only after an accepted edit, so that attached views repaint the cell. A direct call to
  // setObjectValue() sends no such signal.
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags ManageTableDataSource::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (Editable() && index.column() == kPermission) {
    flags |= Qt::ItemIsEditable;
  }
  if (Editable() && index.column() == kRemove) {
    flags |= Qt::ItemIsUserCheckable;
  }
  return flags;
}

QVariant ManageTableDataSource::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QVariant();
  }
  // The identifier doubles as the lookup key for the localized heading, so renaming one changes
  // both.
  return ShareWindowLayout::Localized(Identifier(section).toUtf8().constData());
}

}  // namespace ZEV
