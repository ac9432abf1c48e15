/*
 * Turns folder records into rows of the Folders table and back. The constructor gives the base
 * layout the table name and the fixed columns; the value methods and ReadRow work by position in
 * that column list, so a change to its order has to be made in all of them together. The ID is
 * passed to the base separately, and the extra columns are left to the base class.
 */
#include "localdb/FolderTableLayout.h"

#include "localdb/RecordPropertyNames.h"

namespace ZEV {

FolderTableLayout::FolderTableLayout(const SAdditionalColumns& columns,
                                     const std::wstring& counterpartColumn,
                                     const std::wstring& counterpartProperty)
    : RecordTableLayout(L"Folders",
                        {L"FolderID", L"ParentFolderID", L"FolderName", L"VersionID", L"ReadOnly"},
                        columns, counterpartColumn, counterpartProperty) {}

SAdditionalColumns FolderTableLayout::ServerFolderColumns() {
  return {{FOLDER_TYPE_PROPERTY, FOLDER_TYPE_PROPERTY},
          {COLUMN_FOLDER_SIZE, FOLDER_SIZE},
          {COLUMN_FOLDER_TOTALSIZE, FOLDER_TOTALSIZE},
          {FOLDER_SHARED_FLAGS, FOLDER_SHARED_FLAGS},
          {FOLDER_WSID, FOLDER_WSID}};
}

// Leaves out the folder ID, which both callers pass on their own; the order is that of the
// constructor's columns after FolderID.
SQLValues FolderTableLayout::NonKeyValues(const FolderInformation& folder) {
  return {folder.GetParentFolderID(), folder.GetFolderName(), folder.GetFolderVersionID(),
          SQLBool(folder.IsReadOnly())};
}

SQLValues FolderTableLayout::InsertValues(const FolderInformation& folder,
                                          const std::wstring& counterpart) const {
  return RecordTableLayout::InsertValues(folder, folder.GetFolderID(), NonKeyValues(folder),
                                         counterpart);
}

SQLValues FolderTableLayout::UpdateValues(const FolderInformation& folder,
                                          const std::wstring* counterpart) const {
  return RecordTableLayout::UpdateValues(folder, folder.GetFolderID(), NonKeyValues(folder),
                                         counterpart);
}

void FolderTableLayout::ReadRow(const SQLiteStatement& row, FolderInformation& out) const {
  // Indices 0 to 4 are the positions in the constructor's column list.
  out.SetFolderID(row.ColumnText(0));
  out.SetParentFolderID(row.ColumnText(1));
  out.SetFolderName(row.ColumnText(2));
  out.SetFolderVersionID(row.ColumnText(3));
  out.SetReadOnly(row.ColumnInt(4) > 0);
  ReadProperties(row, out);
}

}  // namespace ZEV
