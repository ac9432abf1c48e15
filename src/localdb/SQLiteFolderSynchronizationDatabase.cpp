/*
 * Stores pairs of folders, each row naming its counterpart in CorrelatedFolderID, as the base for
 * a database that adds files. CorrelateFolders writes both sides through AddFolder, which inserts,
 * updates or leaves a row alone depending on what is stored. Deletion works on pairs and whole
 * subtrees: one DELETE sets off a trigger that removes the counterpart and the children of both.
 * That cascade depends on recursive_triggers, which CreateOrUpgradeDatabaseIfNeeded switches on
 * for each connection, so it must run before folders are removed.
 */
#include "localdb/SQLiteFolderSynchronizationDatabase.h"

#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kFolderSynchronizationSchema = L"FOLDERSYNCDB";
// A new table starts at version 1 and passes through the steps from 1 to 4 like an old one.
const int kFolderSynchronizationVersion = 4;

// Defines the extra columns for folders_ and for GetAdditionalFolderColumns alike; the server's
// columns come first, then the two added here.
SAdditionalColumns FolderSynchronizationFolderColumns() {
  SAdditionalColumns columns = FolderTableLayout::ServerFolderColumns();
  columns.emplace_back(FOLDER_SELECTED, FOLDER_SELECTED);
  columns.emplace_back(FOLDER_LOCAL_CONTENT, FOLDER_LOCAL_CONTENT);
  return columns;
}

// Compared in this order when deciding whether a correlation rewrites a row.
const wchar_t* const kFolderSynchronizationComparedProperties[] = {
    FOLDER_TYPE_PROPERTY, FOLDER_SIZE,          FOLDER_TOTALSIZE,   FOLDER_WSID,
    FOLDER_SELECTED,      FOLDER_LOCAL_CONTENT, FOLDER_SHARED_FLAGS};

}  // namespace

template <class I>
SQLiteFolderSynchronizationDatabase<I>::SQLiteFolderSynchronizationDatabase(
    const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<I>(databasePath),
      folders_(FolderSynchronizationFolderColumns(), L"CorrelatedFolderID",
               CORRELATED_ID_PROPERTY) {}

template <class I>
void SQLiteFolderSynchronizationDatabase<I>::GetAdditionalFolderColumns(
    SAdditionalColumns& columns) {
  AppendColumns(columns, FolderSynchronizationFolderColumns());
}

// Each row refers to the other, so both are written in one transaction and no other connection
// sees half a pair.
template <class I>
void SQLiteFolderSynchronizationDatabase<I>::CorrelateFolders(const FolderInformation& first,
                                                              const FolderInformation& second) {
  DatabaseTransaction transaction(this);
  AddFolder(first, second.GetFolderID());
  AddFolder(second, first.GetFolderID());
  transaction.Commit();
}

// Looks the row up first because the table's key has no REPLACE clause: a second INSERT of the
// same FolderID would fail. Replacing is no option either, since with recursive triggers on it
// would fire the delete trigger and take the counterpart and the children along.
template <class I>
void SQLiteFolderSynchronizationDatabase<I>::AddFolder(const FolderInformation& folder,
                                                       const std::wstring& counterpart) {
  FolderInformation stored;
  if (!GetFolderInformation(folder.GetFolderID(), stored)) {
    this->ExecuteSQL(this->GetDatabase(), folders_.InsertStatement(L"INSERT"),
                     folders_.InsertValues(folder, counterpart));
    return;
  }
  // The counterpart is part of the comparison, so a folder that is otherwise unchanged but paired
  // anew is still rewritten.
  bool same = stored.GetParentFolderID() == folder.GetParentFolderID() &&
              stored.GetFolderName() == folder.GetFolderName() &&
              stored.GetFolderVersionID() == folder.GetFolderVersionID() &&
              stored.IsReadOnly() == folder.IsReadOnly() &&
              stored.GetExtendedProperty(CORRELATED_ID_PROPERTY) == counterpart;
  for (const wchar_t* property : kFolderSynchronizationComparedProperties) {
    // Once same is false the && skips the remaining property comparisons, though the loop runs on
    // to its end.
    same = same && stored.GetExtendedProperty(property) == folder.GetExtendedProperty(property);
  }
  // Correlating an unchanged pair again therefore costs two reads and no write.
  if (same) {
    return;
  }
  // The true flag and the counterpart pointer belong together: the statement gains a placeholder
  // for the counterpart and the values gain its ID. UpdateFolder passes false and nullptr, which
  // leaves the pairing untouched.
  this->ExecuteSQL(this->GetDatabase(), folders_.UpdateStatement(true),
                   folders_.UpdateValues(folder, &counterpart));
}

template <class I>
void SQLiteFolderSynchronizationDatabase<I>::UpdateFolder(const FolderInformation& folder) {
  this->ExecuteSQL(this->GetDatabase(), folders_.UpdateStatement(false),
                   folders_.UpdateValues(folder, nullptr));
}

// More than one row may go: the delete trigger also removes the counterpart and everything below
// either folder.
template <class I>
void SQLiteFolderSynchronizationDatabase<I>::RemoveFolder(const std::wstring& folderID) {
  this->ExecuteSQL(this->GetDatabase(), L"DELETE FROM Folders WHERE FolderID=?", {folderID});
}

// Prefers the ID carried by the record and reads the row only when there is none. On false
// correlatedID is empty, so callers need the return value to tell a folder without a row from one
// whose row names no counterpart.
template <class I>
bool SQLiteFolderSynchronizationDatabase<I>::GetCorrelatedFolderID(const FolderInformation& folder,
                                                                   std::wstring& correlatedID) {
  correlatedID = folder.GetExtendedProperty(CORRELATED_ID_PROPERTY);
  if (!correlatedID.empty()) {
    return true;
  }
  FolderInformation stored;
  if (!GetFolderInformation(folder.GetFolderID(), stored)) {
    return false;
  }
  correlatedID = stored.GetExtendedProperty(CORRELATED_ID_PROPERTY);
  return true;
}

template <class I>
bool SQLiteFolderSynchronizationDatabase<I>::GetFolderInformation(const std::wstring& folderID,
                                                                  FolderInformation& out) {
  return this->QueryOne(folders_.SelectWhere(L"FolderID"), {folderID}, out, folders_, ZEVDB_SOURCE);
}

template <class I>
void SQLiteFolderSynchronizationDatabase<I>::GetChildFolders(const std::wstring& parentFolderID,
                                                             std::vector<FolderInformation>& out) {
  this->QueryAll(folders_.SelectWhere(L"ParentFolderID"), {parentFolderID}, out, folders_,
                 ZEVDB_SOURCE);
}

// Steps the statement once and builds no record, which makes it cheaper than GetFolderInformation
// when only existence matters.
template <class I>
bool SQLiteFolderSynchronizationDatabase<I>::FolderExists(const std::wstring& folderID) {
  SQLiteStatement statement = this->PrepareStatement(
      L"SELECT FolderID FROM Folders WHERE FolderID = ?", {folderID}, ZEVDB_SOURCE);
  return statement.Step() == SQLITE_ROW;
}

template <class I>
void SQLiteFolderSynchronizationDatabase<I>::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<I>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = this->GetDatabase();
  // Per connection: without it a folder removal on any later connection
  // would leave the deeper descendants behind.
  this->ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  int version = this->ReadSchemaVersion(kFolderSynchronizationSchema);
  if (version == 0) {
    // SQLite cannot switch to write-ahead logging inside a transaction, so this must not be called
    // with one open on a new database.
    this->ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
    this->ExecuteSQL(db, L"PRAGMA cache_size=10000");
    // ReadOnly is not among the fixed columns here; the step from version 1 adds it where it is
    // missing.
    this->ExecuteSQL(db,
                     L"CREATE TABLE IF NOT EXISTS Folders (FolderID TEXT NOT NULL, "
                     L"CorrelatedFolderID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FolderName "
                     L"TEXT NOT NULL, VersionID TEXT NOT NULL," +
                         folders_.ExtraColumnDefinitions() + L" PRIMARY KEY (FolderID))");
    // Example: A is paired with B, and their children C and D with each other. Deleting A deletes
    // B; B's own trigger run deletes D, and D's deletes C. The recursion ends because a DELETE
    // that matches no row fires nothing, so A and B naming each other does not loop.
    this->ExecuteSQL(db,
                     L"CREATE TRIGGER IF NOT EXISTS OnFolderDelete AFTER DELETE ON Folders\n"
                     L"BEGIN\n"
                     L"DELETE FROM Folders WHERE FolderID=old.CorrelatedFolderID;\n"
                     L"DELETE FROM Folders WHERE ParentFolderID=old.FolderID;\n"
                     L"DELETE FROM Folders WHERE ParentFolderID=old.CorrelatedFolderID;\n"
                     L"END");
    this->ExecuteSQL(db, SchemaStatements::kCreateParentFolderIndex);
    CreateDatabaseVersionTable(db, kFolderSynchronizationSchema, 1);
    version = 1;
  }
  if (version == 1) {
    this->ExecuteSQL(db, L"UPDATE Folders SET SHAREDTYPE='0', CHILDSHARED='0'");
    // SQLite rejects adding a column that already exists. The check lets this step run on tables
    // that have ReadOnly, and run again if it stopped before the version was recorded.
    if (!this->HasColumn(L"Folders", L"ReadOnly")) {
      this->ExecuteSQL(db, L"ALTER TABLE Folders ADD COLUMN ReadOnly BOOL NOT NULL DEFAULT 0");
    }
    // Overwrites both values in every existing row, whatever they held; on a new table there is
    // nothing to change.
    this->ExecuteSQL(db, L"UPDATE Folders SET FOLDERTYPE='private', SHAREDFLAGS='notshared'");
    // Recorded after the changes it stands for, so an interrupted step is repeated, and repeating
    // it gives the same result.
    SetDatabaseVersion(db, kFolderSynchronizationSchema, 2);
    version = 2;
  }
  // Folders already stored become selected, with '1' as the default, whereas the next step starts
  // LOCALCONTENT at '0'.
  this->UpgradeByAddingColumn(version, 2, kFolderSynchronizationSchema, L"Folders", FOLDER_SELECTED,
                              L"ALTER TABLE Folders ADD COLUMN SELECTED TEXT NOT NULL DEFAULT '1'");
  this->UpgradeByAddingColumn(
      version, 3, kFolderSynchronizationSchema, L"Folders", FOLDER_LOCAL_CONTENT,
      L"ALTER TABLE Folders ADD COLUMN LOCALCONTENT TEXT NOT NULL DEFAULT '0'");
  // No step lowers a version, so one above 4 is still unequal here and the database is refused.
  if (version != kFolderSynchronizationVersion) {
    this->ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

// Instantiates the members for the one interface in use; their bodies are not visible to sources
// that include just the header.
template class SQLiteFolderSynchronizationDatabase<IFileSynchronizationDatabase>;

}  // namespace ZEV
