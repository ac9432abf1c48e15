/*
 * Keeps a table of folders and answers repeated lookups by ID from rows held in memory.
 * GetFolderInformation fills keptRows_, and temporary triggers set up in OnOpenDatabase empty it
 * as soon as this connection writes a folder row. CreateFolder falls back to UpdateFolder for a
 * folder that already has a row, and UpdateFolder writes only when HasFolderChanged finds a
 * difference. The triggers refer to main.Folders, so that table must exist when OnOpenDatabase
 * runs.
 */
#include "localdb/SQLiteFolderLWVDatabase.h"
#include "localdb/SchemaStatements.h"

#include "localdb/RecordPropertyNames.h"

namespace ZEV {

namespace {

const wchar_t* const kFolderLWVSchema = L"FOLDERLWVSYNCDB";
// The version reached after the two column steps below, from 1 to 2 and from 2 to 3.
const int kFolderLWVVersion = 3;

std::vector<SAdditionalColumn> FolderLWVFolderColumns() {
  std::vector<SAdditionalColumn> columns = FolderTableLayout::ServerFolderColumns();
  columns.emplace_back(FOLDER_SELECTED, FOLDER_SELECTED);
  columns.emplace_back(FOLDER_TOGGLE_SELECTED, FOLDER_TOGGLE_SELECTED);
  columns.emplace_back(FOLDER_LOCAL_CONTENT, FOLDER_LOCAL_CONTENT);
  return columns;
}

// HasFolderChanged compares these besides the fixed columns. A change confined to a property
// missing from this list does not cause a write.
const wchar_t* const kFolderLWVComparedProperties[] = {
    FOLDER_TYPE_PROPERTY, FOLDER_SIZE,     FOLDER_TOTALSIZE,     FOLDER_WSID,
    FOLDER_SHARED_FLAGS,  FOLDER_SELECTED, FOLDER_LOCAL_CONTENT, FOLDER_TOGGLE_SELECTED};

}  // namespace

SQLiteFolderLWVDatabase::SQLiteFolderLWVDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IFileLWVDatabase>(databasePath),
      folders_(FolderLWVFolderColumns()) {}

void SQLiteFolderLWVDatabase::GetAdditionalFolderColumns(std::vector<SAdditionalColumn>& columns) {
  AppendColumns(columns, FolderLWVFolderColumns());
}

void SQLiteFolderLWVDatabase::CreateFolder(const FolderInformation& folder) {
  // OR ABORT overrides the key's REPLACE clause: replacing would delete the
  // existing row first, and the recursive delete triggers would take the
  // folder's whole subtree with it.
  ExecuteInsertOr(folders_.InsertStatement(L"INSERT OR ABORT"), folders_.InsertValues(folder),
                  [&] { UpdateFolder(folder); });
}

// Skipping an unchanged folder saves more than the statement: a write would also empty keptRows_
// and force the next lookups back to the database. A folder without a row counts as changed, but
// the UPDATE then matches nothing and adds no row.
void SQLiteFolderLWVDatabase::UpdateFolder(const FolderInformation& folder) {
  if (!HasFolderChanged(folder)) {
    return;
  }
  ExecuteSQL(GetDatabase(), folders_.UpdateStatement(false),
             folders_.UpdateValues(folder, nullptr));
}

// The stored side comes through GetFolderInformation and may be a kept row, which is current
// because folder writes on this connection clear them. Properties are compared as text, so "1" and
// "01" differ.
bool SQLiteFolderLWVDatabase::HasFolderChanged(const FolderInformation& folder) {
  FolderInformation stored;
  if (!GetFolderInformation(folder.GetFolderID(), stored)) {
    return true;
  }
  if (stored.GetParentFolderID() != folder.GetParentFolderID() ||
      stored.GetFolderName() != folder.GetFolderName() ||
      stored.GetFolderVersionID() != folder.GetFolderVersionID() ||
      stored.IsReadOnly() != folder.IsReadOnly()) {
    return true;
  }
  for (const wchar_t* property : kFolderLWVComparedProperties) {
    if (stored.GetExtendedProperty(property) != folder.GetExtendedProperty(property)) {
      return true;
    }
  }
  return false;
}

// The statement names one row; the delete trigger takes the subtree, reaching below the first
// level because recursive_triggers is on for this connection.
void SQLiteFolderLWVDatabase::RemoveFolder(const std::wstring& folderID) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM Folders WHERE FolderID=?", {folderID});
}

bool SQLiteFolderLWVDatabase::GetFolderInformation(const std::wstring& folderID,
                                                   FolderInformation& out) {
  // The lambda does the actual read when no kept row can answer. It must select by the same
  // folderID that serves as the key, or a row would be kept under another folder's ID.
  return keptRows_.FindOrRead(BatchGeneration(), folderID, out, [&](FolderInformation& row) {
    return QueryOne(folders_.SelectWhere(L"FolderID"), {folderID}, row, folders_, ZEVDB_SOURCE);
  });
}

// Every write to a folder row on this connection, whatever statement or
// trigger makes it, goes through the temporary triggers to NoteFolderWrite.
void SQLiteFolderLWVDatabase::OnOpenDatabase() {
  sqlite3* connection = GetDatabase();
  // SQL functions belong to a single connection, so this is repeated for each one opened. Passing
  // this as user data is how the static callback finds its object.
  int result = sqlite3_create_function(connection, "zev_lwv_folder_written", 0, SQLITE_UTF8, this,
                                       &SQLiteFolderLWVDatabase::NoteFolderWrite, nullptr, nullptr);
  if (result == SQLITE_OK) {
    // TEMP triggers live in the connection and not in the database file, so other connections
    // never call a function they have not registered. By the same token, a write made through
    // another connection does not clear the rows kept here.
    result = sqlite3_exec(connection,
                          "CREATE TEMP TRIGGER IF NOT EXISTS ZevLWVFolderInsert AFTER INSERT ON "
                          "main.Folders BEGIN SELECT zev_lwv_folder_written(); END;"
                          "CREATE TEMP TRIGGER IF NOT EXISTS ZevLWVFolderUpdate AFTER UPDATE ON "
                          "main.Folders BEGIN SELECT zev_lwv_folder_written(); END;"
                          "CREATE TEMP TRIGGER IF NOT EXISTS ZevLWVFolderDelete AFTER DELETE ON "
                          "main.Folders BEGIN SELECT zev_lwv_folder_written(); END;",
                          nullptr, nullptr, nullptr);
  }
  if (result != SQLITE_OK) {
    ThrowSQLiteError(result, ZEVDB_SOURCE);
  }
}

void SQLiteFolderLWVDatabase::NoteFolderWrite(sqlite3_context* context, int, sqlite3_value**) {
  // The function takes no arguments and so cannot tell which folder was written; all kept rows go.
  // It runs once per affected row, including rows deleted by the cascade.
  static_cast<SQLiteFolderLWVDatabase*>(sqlite3_user_data(context))->keptRows_.Clear();
  sqlite3_result_null(context);
}

void SQLiteFolderLWVDatabase::GetChildFolders(const std::wstring& parentFolderID,
                                              std::vector<FolderInformation>& out) {
  QueryAll(folders_.SelectWhere(L"ParentFolderID"), {parentFolderID}, out, folders_, ZEVDB_SOURCE);
}

bool SQLiteFolderLWVDatabase::GetFoldersCount(std::uint64_t& count) {
  count = Count(L"SELECT COUNT(FolderID) FROM Folders", ZEVDB_SOURCE);
  return true;
}

// With count 3, a table of 1000 folders yields 3 and the answer is true; a table of 2 yields 2 and
// the answer is false. A count of 0 is true even for an empty table.
bool SQLiteFolderLWVDatabase::HoldsAtLeastFolders(std::uint64_t count) {
  return Count(L"SELECT COUNT() FROM (SELECT 1 FROM Folders LIMIT " + std::to_wstring(count) + L")",
               ZEVDB_SOURCE) >= count;
}

// Takes the source position from its caller, so that a failure is reported there and not in this
// helper. ZEVDB_SOURCE supplies both arguments.
std::uint64_t SQLiteFolderLWVDatabase::Count(const std::wstring& sql, const wchar_t* sourceFile,
                                             unsigned int line) {
  std::uint64_t count = 0;
  QueryOne(
      sql, {}, count,
      [](const SQLiteStatement& row, std::uint64_t& out) { out = row.ColumnUnsigned(0); },
      sourceFile, line);
  return count;
}

void SQLiteFolderLWVDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IFileLWVDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  // A setting of the connection, not of the file, so it stands outside the version checks and runs
  // at every call.
  ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  LimitLocalPageCache(db, GetDatabasePath());
  int version = ReadSchemaVersion(kFolderLWVSchema);
  if (version == 0) {
    // The file itself remembers write-ahead logging, so setting it at creation is enough.
    ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
    ExecuteSQL(db, SchemaStatements::kCreateWorkspaceVersionTable);
    ExecuteSQL(db,
               L"CREATE TABLE IF NOT EXISTS Folders (FolderID TEXT NOT NULL, ParentFolderID TEXT "
               L"NOT NULL, FolderName TEXT NOT NULL, VersionID TEXT NOT NULL, ReadOnly BOOL NOT "
               L"NULL," +
                   folders_.ExtraColumnDefinitions() +
                   L" PRIMARY KEY (FolderID) ON CONFLICT REPLACE)");
    ExecuteSQL(db, SchemaStatements::kCreateChildFolderDeleteTrigger);
    ExecuteSQL(db, SchemaStatements::kCreateParentFolderIndex);
    CreateDatabaseVersionTable(db, kFolderLWVSchema, 1);
    version = 1;
  }
  // A NOT NULL column can be added to existing rows only with a default; here they start out as
  // '0'.
  UpgradeByAddingColumn(version, 1, kFolderLWVSchema, L"Folders", FOLDER_TOGGLE_SELECTED,
                        L"ALTER TABLE Folders ADD COLUMN TOGGLESELECTED TEXT NOT NULL DEFAULT '0'");
  UpgradeByAddingColumn(version, 2, kFolderLWVSchema, L"Folders", FOLDER_LOCAL_CONTENT,
                        L"ALTER TABLE Folders ADD COLUMN LOCALCONTENT TEXT NOT NULL DEFAULT '0'");
  // Reached with a version above 3, written by a newer program; going on could misread its layout.
  if (version != kFolderLWVVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
