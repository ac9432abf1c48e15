/*
 * Adds a table of scheduled folder selections to the database of the base class. It is versioned
 * under its own schema name, so both schemas can share one file and advance separately.
 */
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"

namespace ZEV {

namespace {

const wchar_t* const kSelectiveSyncLWVSchema = L"SSLWVDB";
const int kSelectiveSyncLWVVersion = 1;
const wchar_t* const kSelectSchedule = L"SELECT FolderID, Selected FROM SSSchedule";

void ReadEntry(const SQLiteStatement& row, SSSpec& out) {
  out.FolderID = row.ColumnText(0);
  out.Selected = row.ColumnInt(1) > 0;
}

}  // namespace

SQLiteSelectiveSyncLWVDatabase::SQLiteSelectiveSyncLWVDatabase(const std::wstring& databasePath)
    : SQLiteFileLWVDatabase(databasePath) {}

void SQLiteSelectiveSyncLWVDatabase::ScheduleFoldersForSelectiveSync(
    const std::vector<FolderInformation>& folders) {
  // Each folder is its own statement, so a failure part way leaves the earlier ones written unless
  // the caller's transaction rolls back.
  for (const FolderInformation& folder : folders) {
    // A plain INSERT still replaces, through the table's ON CONFLICT clause: scheduling folder F
    // with 1 and then with 0 leaves one row with 0.
    ExecuteSQL(GetDatabase(), L"INSERT INTO SSSchedule (FolderID, Selected) VALUES (?, ?)",
               {folder.GetFolderID(), SQLBool(folder.IsSelectedForSync())});
  }
}

void SQLiteSelectiveSyncLWVDatabase::GetScheduledSelectiveSyncFolders(std::vector<SSSpec>& out) {
  QueryAll(kSelectSchedule, {}, out, ReadEntry, ZEVDB_SOURCE);
}

void SQLiteSelectiveSyncLWVDatabase::GetScheduledSelectiveSyncFolders(
    std::map<std::wstring, bool>& out) {
  std::vector<SSSpec> entries;
  GetScheduledSelectiveSyncFolders(entries);
  for (const SSSpec& entry : entries) {
    out[entry.FolderID] = entry.Selected;
  }
}

// Empties the whole table, including entries added since the last read unless one transaction
// covers both.
void SQLiteSelectiveSyncLWVDatabase::RemoveScheduledSelectiveSyncFolders() {
  ExecuteSQL(GetDatabase(), L"DELETE FROM SSSchedule", SQLValues());
}

void SQLiteSelectiveSyncLWVDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  // The base schema comes first; the steps below create only this class's table and version entry.
  SQLiteFileLWVDatabase::CreateOrUpgradeDatabaseIfNeeded();
  int version = ReadSchemaVersion(kSelectiveSyncLWVSchema);
  if (version == 0) {
    ExecuteSQL(GetDatabase(),
               L"CREATE TABLE IF NOT EXISTS  SSSchedule (FolderID TEXT NOT NULL, Selected BOOL "
               L"NOT NULL, PRIMARY KEY (FolderID) ON CONFLICT REPLACE)");
    CreateDatabaseVersionTable(GetDatabase(), kSelectiveSyncLWVSchema, 1);
    version = 1;
  }
  // Only version 1 passes. A stored 2 throws, and the opening code then closes the connection.
  if (version != kSelectiveSyncLWVVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_SCHEMA, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
