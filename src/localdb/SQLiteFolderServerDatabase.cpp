#include "localdb/SQLiteFolderServerDatabase.h"
#include "localdb/SchemaStatements.h"

#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

const wchar_t* const kFolderServerSchema = L"FOLDERSERVERSYNCDB";
const int kFolderServerVersion = 2;

}  // namespace

SQLiteFolderServerDatabase::SQLiteFolderServerDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IFileServerDatabase>(databasePath),
      folders_(FolderTableLayout::ServerFolderColumns()) {}

void SQLiteFolderServerDatabase::GetAdditionalFolderColumns(
    std::vector<SAdditionalColumn>& columns) {
  AppendColumns(columns, FolderTableLayout::ServerFolderColumns());
}

void SQLiteFolderServerDatabase::SetWorkspaceUpdateVersion(const std::wstring& version) {
  ExecuteSQL(GetDatabase(),
             L"INSERT OR REPLACE INTO WorkspaceVersion (VersionKey, Version) VALUES ('WS', ?)",
             {version});
}

std::wstring SQLiteFolderServerDatabase::GetWorkspaceUpdateVersion() {
  std::wstring version;
  const bool found = QueryOne(
      L"SELECT Version from WorkspaceVersion WHERE VersionKey = 'WS'", {}, version,
      [](const SQLiteStatement& row, std::wstring& out) { out = row.ColumnText(0); }, ZEVDB_SOURCE);
  if (!found) {
    ThrowSQLiteError(SQLITE_DONE, ZEVDB_SOURCE);
  }
  return version;
}

// A row of its own beside the update version, so that a mirror written before it existed reads
// as not rewound.
void SQLiteFolderServerDatabase::SetWorkspaceRewound(bool rewound) {
  if (rewound) {
    ExecuteSQL(GetDatabase(),
               L"INSERT OR REPLACE INTO WorkspaceVersion (VersionKey, Version) "
               L"VALUES ('Rewound', '1')",
               {});
  } else {
    ExecuteSQL(GetDatabase(), L"DELETE FROM WorkspaceVersion WHERE VersionKey = 'Rewound'", {});
  }
}

bool SQLiteFolderServerDatabase::IsWorkspaceRewound() {
  std::wstring value;
  return QueryOne(
      L"SELECT Version from WorkspaceVersion WHERE VersionKey = 'Rewound'", {}, value,
      [](const SQLiteStatement& row, std::wstring& out) { out = row.ColumnText(0); }, ZEVDB_SOURCE);
}

void SQLiteFolderServerDatabase::CreateFolder(const FolderInformation& folder) {
  // OR ABORT overrides the key's REPLACE clause: replacing would delete the
  // existing row first, and the recursive delete triggers would take its
  // subtree, which later passes would read as deletions on the server.
  ExecuteInsertOr(folders_.InsertStatement(L"INSERT OR ABORT"), folders_.InsertValues(folder),
                  [&] { UpdateFolder(folder); });
}

void SQLiteFolderServerDatabase::UpdateFolder(const FolderInformation& folder) {
  ExecuteSQL(GetDatabase(), folders_.UpdateStatement(false),
             folders_.UpdateValues(folder, nullptr));
}

void SQLiteFolderServerDatabase::CreateOrUpdateFolder(const FolderInformation& folder) {
  FolderInformation stored;
  if (GetFolderInformation(folder.GetFolderID(), stored)) {
    UpdateFolder(folder);
  } else {
    CreateFolder(folder);
  }
}

void SQLiteFolderServerDatabase::RemoveFolder(const std::wstring& folderID) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM Folders WHERE FolderID=?", {folderID});
}

bool SQLiteFolderServerDatabase::GetRootFolderInformation(FolderInformation& out) {
  std::wstring rootID;
  const bool found = QueryOne(
      L"SELECT FolderID FROM Folders WHERE ParentFolderID = ?", {std::wstring()}, rootID,
      [](const SQLiteStatement& row, std::wstring& id) { id = row.ColumnText(0); }, ZEVDB_SOURCE);
  return found && GetFolderInformation(rootID, out);
}

bool SQLiteFolderServerDatabase::GetFolderInformation(const std::wstring& folderID,
                                                      FolderInformation& out) {
  return QueryOne(folders_.SelectWhere(L"FolderID"), {folderID}, out, folders_, ZEVDB_SOURCE);
}

void SQLiteFolderServerDatabase::GetChildFolders(const std::wstring& parentFolderID,
                                                 std::vector<FolderInformation>& out) {
  QueryAll(folders_.SelectWhere(L"ParentFolderID"), {parentFolderID}, out, folders_, ZEVDB_SOURCE);
}

void SQLiteFolderServerDatabase::Clear() {
  DatabaseTransaction transaction(this);
  ExecuteSQL(GetDatabase(), L"DELETE FROM Folders", SQLValues());
  SetWorkspaceUpdateVersion(std::wstring());
  transaction.Commit();
}

void SQLiteFolderServerDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IFileServerDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  // Every finished transfer commits here, and the rollback journal flushes four times per
  // commit. The mirror is rebuilt from the server's change list whenever its last commits are
  // lost (the workspace revision goes back with them), so it keeps a write-ahead log as the
  // other synchronisation databases do; files made in the rollback journal switch at their
  // next open.
  ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
  int version = ReadSchemaVersion(kFolderServerSchema);
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::kCreateWorkspaceVersionTable);
    ExecuteSQL(db,
               L"CREATE TABLE IF NOT EXISTS Folders (FolderID TEXT NOT NULL, ParentFolderID TEXT "
               L"NOT NULL CONSTRAINT fk_file_folders REFERENCES Folders ( ID ) ON DELETE CASCADE, "
               L"FolderName TEXT NOT NULL, VersionID TEXT NOT NULL, ReadOnly BOOL NOT NULL," +
                   folders_.ExtraColumnDefinitions() +
                   L" PRIMARY KEY (FolderID) ON CONFLICT REPLACE)");
    ExecuteSQL(db, SchemaStatements::kCreateChildFolderDeleteTrigger);
    ExecuteSQL(db, SchemaStatements::kCreateParentFolderIndex);
    SetWorkspaceUpdateVersion(std::wstring());
    CreateDatabaseVersionTable(db, kFolderServerSchema, 1);
    version = 1;
  }
  if (version == 1) {
    ExecuteSQL(db, L"UPDATE Folders SET SHAREDTYPE='0', CHILDSHARED='0'");
    SetDatabaseVersion(db, kFolderServerSchema, 2);
    version = 2;
  }
  if (version != kFolderServerVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
