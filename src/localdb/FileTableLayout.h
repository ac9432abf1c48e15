#pragma once

#include <string>

#include "localdb/RecordTableLayout.h"
#include "localdb/records/FileInformation.h"

namespace ZEV {

// Table Files: FileID, ParentFolderID, FileName, FileSize, VersionID,
// CreationTime, LastModifiedTime, then the extra columns (and a counterpart
// column in sync.db).
class FileTableLayout : public RecordTableLayout {
 public:
  explicit FileTableLayout(const SAdditionalColumns& columns,
                           const std::wstring& counterpartColumn = std::wstring(),
                           const std::wstring& counterpartProperty = std::wstring());

  SQLValues InsertValues(const FileInformation& file,
                         const std::wstring& counterpart = std::wstring()) const;
  // For UpdateStatement(false): the counterpart is not touched.
  SQLValues UpdateValues(const FileInformation& file) const;

  // The column of a selected row that holds ParentFolderID.
  static constexpr int kFolderIDColumn = 1;

  void ReadRow(const SQLiteStatement& row, FileInformation& out) const;
  // The row reader of the database object's queries.
  void operator()(const SQLiteStatement& row, FileInformation& out) const { ReadRow(row, out); }

 private:
  static SQLValues NonKeyValues(const FileInformation& file);
};

}  // namespace ZEV
