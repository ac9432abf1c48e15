/*
 * Maps file records to rows of the Files table and back, purely by position. The column list in
 * the constructor, the order of NonKeyValues and the indexes in ReadRow must agree, so a column
 * added or moved in one has to change in all three.
 */
#include "localdb/FileTableLayout.h"

namespace ZEV {

FileTableLayout::FileTableLayout(const SAdditionalColumns& columns,
                                 const std::wstring& counterpartColumn,
                                 const std::wstring& counterpartProperty)
    : RecordTableLayout(L"Files",
                        {L"FileID", L"ParentFolderID", L"FileName", L"FileSize", L"VersionID",
                         L"CreationTime", L"LastModifiedTime"},
                        columns, counterpartColumn, counterpartProperty) {}

// Follows the constructor's columns from ParentFolderID on; FileID is left out because both
// callers pass it separately as the key.
SQLValues FileTableLayout::NonKeyValues(const FileInformation& file) {
  return {file.GetFolderID(),
          file.GetFileName(),
          SQLUnsigned(file.GetFileSize()),
          file.GetContentVersion(),
          SQLUnsigned(file.GetCreationTime()),
          SQLUnsigned(file.GetLastModified())};
}

SQLValues FileTableLayout::InsertValues(const FileInformation& file,
                                        const std::wstring& counterpart) const {
  return RecordTableLayout::InsertValues(file, file.GetFileID(), NonKeyValues(file), counterpart);
}

SQLValues FileTableLayout::UpdateValues(const FileInformation& file) const {
  // The null pointer stands for no counterpart, so the values match a statement without that
  // column.
  return RecordTableLayout::UpdateValues(file, file.GetFileID(), NonKeyValues(file), nullptr);
}

// Expects the row to be selected in the constructor's column order, with the additional columns
// left to ReadProperties.
void FileTableLayout::ReadRow(const SQLiteStatement& row, FileInformation& out) const {
  out.SetFileID(row.ColumnText(0));
  out.SetFolderID(row.ColumnText(kFolderIDColumn));
  out.SetFileName(row.ColumnText(2));
  out.SetFileSize(row.ColumnUnsigned(3));
  out.SetContentVersion(row.ColumnText(4));
  out.SetCreationTime(row.ColumnUnsigned(5));
  out.SetLastModified(row.ColumnUnsigned(6));
  ReadProperties(row, out);
}

}  // namespace ZEV
