/*
 * Stores the file rows of the server mirror, with files_ supplying statement texts, value order
 * and row reading, and the base class handling folders. Files can be found by ID, by parent
 * folder, or by name within a folder, the last of which resolves to an ID first. Clear empties
 * both levels in one transaction, and CreateOrUpgradeDatabaseIfNeeded must have made the tables
 * before the other calls are used.
 */
#include "localdb/SQLiteFileServerDatabase.h"

#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kFileServerSchema = L"FILESERVERSYNCDB";
const int kFileServerVersion = 2;

// Both files_ and GetAdditionalFileColumns take this list, and its order sets the order in which
// the extra values are bound and read.
std::vector<SAdditionalColumn> FileServerFileColumns() {
  return {{MD5HASH_PROPERTY, MD5HASH_PROPERTY},
          {STORAGEID_PROPERTY, STORAGEID_PROPERTY},
          {ESIGN_PROPERTY, ESIGN_PROPERTY},
          {FILE_UNIV_ID, FILE_UNIV_ID}};
}

}  // namespace

SQLiteFileServerDatabase::SQLiteFileServerDatabase(const std::wstring& databasePath)
    : SQLiteFolderServerDatabase(databasePath), files_(FileServerFileColumns()) {}

void SQLiteFileServerDatabase::GetAdditionalFileColumns(std::vector<SAdditionalColumn>& columns) {
  AppendColumns(columns, FileServerFileColumns());
}

// Writes without comparing against the stored row. If the ID has no row the UPDATE matches nothing
// and the file is not added; CreateOrUpdateFile covers that case.
void SQLiteFileServerDatabase::UpdateFile(const FileInformation& file) {
  ExecuteSQL(GetDatabase(), files_.UpdateStatement(false), files_.UpdateValues(file));
}

void SQLiteFileServerDatabase::CreateNewFile(const FileInformation& file) {
  ExecuteSQL(GetDatabase(), files_.InsertStatement(L"INSERT OR REPLACE"),
             files_.InsertValues(file));
}

// The row is read only to learn whether it exists; its contents are not compared, so a known file
// is rewritten even when nothing changed.
void SQLiteFileServerDatabase::CreateOrUpdateFile(const FileInformation& file) {
  FileInformation stored;
  if (GetFileInformation(file.GetFileID(), stored)) {
    UpdateFile(file);
  } else {
    CreateNewFile(file);
  }
}

void SQLiteFileServerDatabase::RemoveFile(const std::wstring& fileID) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM Files WHERE FileID=?", {fileID});
}

bool SQLiteFileServerDatabase::GetFileInformation(const std::wstring& fileID,
                                                  FileInformation& out) {
  return QueryOne(files_.SelectWhere(L"FileID"), {fileID}, out, files_, ZEVDB_SOURCE);
}

bool SQLiteFileServerDatabase::GetFileInformation(const FolderInformation& folder,
                                                  const std::wstring& fileName,
                                                  FileInformation& out) {
  std::wstring fileID;
  // Fetches just the ID, with a small lambda as row reader in place of files_. The full row then
  // comes from the lookup by ID, which runs only if a match was found; otherwise out is not
  // touched.
  const bool found = QueryOne(
      L"SELECT FileID FROM Files WHERE FileName = ? AND ParentFolderID = ?",
      {fileName, folder.GetFolderID()}, fileID,
      [](const SQLiteStatement& row, std::wstring& id) { id = row.ColumnText(0); }, ZEVDB_SOURCE);
  return found && GetFileInformation(fileID, out);
}

void SQLiteFileServerDatabase::GetFilesInFolder(const std::wstring& folderID,
                                                std::vector<FileInformation>& out) {
  QueryAll(files_.SelectWhere(L"ParentFolderID"), {folderID}, out, files_, ZEVDB_SOURCE);
}

void SQLiteFileServerDatabase::Clear() {
  // The server model may call this inside a transaction of its own, so DatabaseTransaction has to
  // work nested. Commit comes last: an exception from either deletion leaves the method before
  // reaching it.
  DatabaseTransaction transaction(this);
  ExecuteSQL(GetDatabase(), L"DELETE FROM Files", SQLValues());
  SQLiteFolderServerDatabase::Clear();
  transaction.Commit();
}

void SQLiteFileServerDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteFolderServerDatabase::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  int version = ReadSchemaVersion(kFileServerSchema);
  // The new table already includes UNIV_ID through files_, but is recorded as version 1 and then
  // takes the upgrade step below like an older table.
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::CreateFilesTable(files_.ExtraColumnDefinitions()));
    ExecuteSQL(db, SchemaStatements::kCreateDeleteFilesOnFolderDeleteTrigger);
    ExecuteSQL(db, SchemaStatements::kCreateFileParentFolderIndex);
    CreateDatabaseVersionTable(db, kFileServerSchema, 1);
    version = 1;
  }
  // The table itself says whether UNIV_ID is there: a version-1 table whose
  // version could not be read still gets the column.
  UpgradeByAddingColumn(version, 1, kFileServerSchema, L"Files", FILE_UNIV_ID,
                        L"ALTER TABLE Files ADD COLUMN UNIV_ID TEXT NOT NULL DEFAULT '' ");
  // Only version 2 is accepted after the step; a table marked 3, for example, ends in an
  // exception, reported at the fatal level.
  if (version != kFileServerVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
