#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <boost/shared_ptr.hpp>

namespace ZEV {

class SharedUsersList;

// The participants of the folder shown, as both participant tables show them. Columns by
// identifier: "Email" (the address, with a "mailto:" link under kLinkRole), "Permission"
// ("View, modify" or "View"), "Status" ("Invited", "Accepted", "Declined", "Owner", empty for
// any other status) and "Remove" (0 or 1; a check box in the table). Only an owner's list takes
// edits, and only in Permission and Remove; each edit changes a copy of the participant and
// writes it back, so that the share manager sees it.
//
// Thread contract: main thread only.
class ManageTableDataSource : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kEmail = 0, kPermission, kStatus, kRemove, kColumnCount };
  static constexpr int kLinkRole = Qt::UserRole + 1;

  explicit ManageTableDataSource(boost::shared_ptr<SharedUsersList> users,
                                 QObject* parent = nullptr);

  // The value of a cell by column identifier; an unknown identifier gives an empty text.
  QVariant objectValue(const QString& identifier, int row) const;
  // An owner's edit of a cell; false when refused.
  bool setObjectValue(const QVariant& value, const QString& identifier, int row);

  boost::shared_ptr<SharedUsersList> getSharedUsersList() const { return mUsers; }
  // Some participant may not write.
  bool anyReadOnlyUsers() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static QString Identifier(int column);
  static QString PermissionText(bool canWrite);

 private:
  bool Editable() const;

  boost::shared_ptr<SharedUsersList> mUsers;
};

}  // namespace ZEV
