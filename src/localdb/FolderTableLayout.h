#pragma once

#include <string>

#include "localdb/RecordTableLayout.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// Table Folders: FolderID, ParentFolderID, FolderName, VersionID, ReadOnly,
// then the extra columns (and a counterpart column in sync.db).
class FolderTableLayout : public RecordTableLayout {
 public:
  explicit FolderTableLayout(const SAdditionalColumns& columns,
                             const std::wstring& counterpartColumn = std::wstring(),
                             const std::wstring& counterpartProperty = std::wstring());

  // The folder columns every database with a Folders table has: type, the
  // two sizes (in columns named SHAREDTYPE and CHILDSHARED), shared flags and
  // owning workspace.
  static SAdditionalColumns ServerFolderColumns();

  SQLValues InsertValues(const FolderInformation& folder,
                         const std::wstring& counterpart = std::wstring()) const;
  SQLValues UpdateValues(const FolderInformation& folder, const std::wstring* counterpart) const;

  // Fills out from the current row of a SelectWhere statement through the
  // record's own setters; fields the table lacks stay as they were.
  void ReadRow(const SQLiteStatement& row, FolderInformation& out) const;
  // The row reader of the database object's queries.
  void operator()(const SQLiteStatement& row, FolderInformation& out) const { ReadRow(row, out); }

 private:
  static SQLValues NonKeyValues(const FolderInformation& folder);
};

}  // namespace ZEV
