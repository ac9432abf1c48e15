/*
 * Keeps one row per GUID with the FileID and FileIDPath it stands for, and looks rows up by any of
 * the three. The two write methods first compare with the stored row through HasChanged, so an
 * identical row is never rewritten. Lookups by FileID go through keptByFileID_, and SQL triggers
 * call NoteRowWrite to drop its stale entries, so the write methods do no cache work themselves.
 * On opening, the base class runs the schema step before OnOpenDatabase, because the triggers need
 * the table.
 */
#include "localdb/SQLiteGUIDMapDatabase.h"

#include <string_view>
#include <utility>

#include "foundation/TextUtils.h"
#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kGUIDMapSchema = L"GUIDSYNCDB";
const int kGUIDMapVersion = 1;

using TextPair = std::pair<std::wstring, std::wstring>;

void ReadText(const SQLiteStatement& row, std::wstring& out) { out = row.ColumnText(0); }

// Relies on the SELECT's column order: first is the GUID in GetGUIDWithFileID but the FileID in
// GetGUIDMap, and second is FileIDPath in both.
void ReadTextPair(const SQLiteStatement& row, TextPair& out) {
  out.first = row.ColumnText(0);
  out.second = row.ColumnText(1);
}

}  // namespace

SQLiteGUIDMapDatabase::SQLiteGUIDMapDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IGUIDMapDatabase>(databasePath) {}

bool SQLiteGUIDMapDatabase::HasChanged(const std::wstring& guid, const std::wstring& fileID,
                                       const std::wstring& fileIDPath) {
  std::wstring storedFileID;
  std::wstring storedPath;
  if (!GetGUIDMap(guid, storedFileID, storedPath)) {
    return true;
  }
  return storedFileID != fileID || storedPath != fileIDPath;
}

void SQLiteGUIDMapDatabase::CreateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                                          const std::wstring& fileIDPath) {
  // Replacing a row with itself would delete and reinsert it, firing the triggers and dropping a
  // kept answer that is still right. With (A, 1) stored, creating (B, 1) does pass this check, as
  // B has no row; the insert then deletes A's row, leaving only B's.
  if (!HasChanged(guid, fileID, fileIDPath)) {
    return;
  }
  // OR REPLACE also removes another GUID's row that held this FileID: one
  // file-system object carries one sync ID.
  ExecuteInsertOr(L"INSERT OR REPLACE INTO GUIDMap (GUID, FileID, FileIDPath) VALUES (?, ?, ?)",
                  {guid, fileID, fileIDPath}, [&] { UpdateGUIDMap(guid, fileID, fileIDPath); });
}

// Never inserts: for an unknown GUID, HasChanged answers true but the UPDATE matches no row.
// Unlike CreateGUIDMap it does not displace another GUID's row, so a FileID already held elsewhere
// breaks the unique index and throws.
void SQLiteGUIDMapDatabase::UpdateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                                          const std::wstring& fileIDPath) {
  if (!HasChanged(guid, fileID, fileIDPath)) {
    return;
  }
  ExecuteSQL(GetDatabase(), L"UPDATE GUIDMap SET FileID=?, FileIDPath=? WHERE GUID = ?",
             {fileID, fileIDPath, guid});
}

bool SQLiteGUIDMapDatabase::GetGUIDWithFileID(const std::wstring& fileID, std::wstring& guid,
                                              std::wstring& fileIDPath) {
  TextPair row;
  // The generation ties a kept answer to the state it was read in. Outside a batch it is 0, since
  // another connection may then write between two lookups; a rollback inside a batch moves it on,
  // say from 7 to 8, because undone writes fire no triggers.
  if (!keptByFileID_.FindOrRead(BatchGeneration(), fileID, row, [&](TextPair& read) {
        return QueryOne(L"SELECT GUID, FileIDPath FROM GUIDMap WHERE FileID = ?", {fileID}, read,
                        ReadTextPair, ZEVDB_SOURCE);
      })) {
    return false;
  }
  guid = std::move(row.first);
  fileIDPath = std::move(row.second);
  return true;
}

// Every row written on this connection, whatever statement makes it, goes
// through the temporary triggers to NoteRowWrite; rows a replacing insert
// takes away go through the delete trigger (recursive triggers are on).
void SQLiteGUIDMapDatabase::OnOpenDatabase() {
  sqlite3* connection = GetDatabase();
  // Passing this as user data is how the static callback finds its object. The function exists on
  // this connection only and must be registered before the first write fires a trigger.
  int result = sqlite3_create_function(connection, "zev_guidmap_written", 1, SQLITE_UTF8, this,
                                       &SQLiteGUIDMapDatabase::NoteRowWrite, nullptr, nullptr);
  if (result == SQLITE_OK) {
    // TEMP triggers are not stored in the file, so they are made at each opening and connections
    // lacking the function are unaffected. An update reports both IDs: moving a row from FileID 1
    // to 2 makes the answers for both stale.
    result = sqlite3_exec(
        connection,
        "CREATE TEMP TRIGGER IF NOT EXISTS ZevGUIDMapInsert AFTER INSERT ON main.GUIDMap "
        "BEGIN SELECT zev_guidmap_written(NEW.FileID); END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS ZevGUIDMapUpdate AFTER UPDATE ON main.GUIDMap "
        "BEGIN SELECT zev_guidmap_written(OLD.FileID), zev_guidmap_written(NEW.FileID); END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS ZevGUIDMapDelete AFTER DELETE ON main.GUIDMap "
        "BEGIN SELECT zev_guidmap_written(OLD.FileID); END;",
        nullptr, nullptr, nullptr);
  }
  // Throwing makes the opening code close the connection, so no write can go unnoticed by the kept
  // answers.
  if (result != SQLITE_OK) {
    ThrowSQLiteError(result, ZEVDB_SOURCE);
  }
}

void SQLiteGUIDMapDatabase::NoteRowWrite(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* database = static_cast<SQLiteGUIDMapDatabase*>(sqlite3_user_data(context));
  // The text is fetched before its byte count is asked for, because fetching may convert the value
  // to UTF-8 and change its length.
  const unsigned char* text = argc == 1 ? sqlite3_value_text(argv[0]) : nullptr;
  std::wstring fileID;
  if (text == nullptr ||
      !TryUTF8ToWide(std::string_view(reinterpret_cast<const char*>(text),
                                      static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                     fileID)) {
    database->keptByFileID_.Clear();  // a key no lookup can name: forget everything
  } else {
    database->keptByFileID_.Forget(fileID);
  }
  sqlite3_result_null(context);
}

// FileIDPath is indexed but not unique, so several rows may match; the first one SQLite returns is
// taken.
bool SQLiteGUIDMapDatabase::GetGUIDWithFileIDPath(const std::wstring& fileIDPath,
                                                  std::wstring& guid) {
  return QueryOne(L"SELECT GUID FROM GUIDMap WHERE FileIDPath = ?", {fileIDPath}, guid, ReadText,
                  ZEVDB_SOURCE);
}

// Reads the table each time, so HasChanged compares with what is stored. The outputs stay
// untouched when the GUID has no row.
bool SQLiteGUIDMapDatabase::GetGUIDMap(const std::wstring& guid, std::wstring& fileID,
                                       std::wstring& fileIDPath) {
  TextPair row;
  if (!QueryOne(L"SELECT FileID, FileIDPath FROM GUIDMap WHERE GUID = ?", {guid}, row, ReadTextPair,
                ZEVDB_SOURCE)) {
    return false;
  }
  fileID = std::move(row.first);
  fileIDPath = std::move(row.second);
  return true;
}

void SQLiteGUIDMapDatabase::RemoveGUIDMap(const std::wstring& guid) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM GUIDMap WHERE GUID=?", {guid});
}

void SQLiteGUIDMapDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IGUIDMapDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  // Without this SQLite fires no delete trigger for rows that a REPLACE removes. The setting
  // belongs to the connection, so it is made at each opening and not just at creation.
  ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  int version = ReadSchemaVersion(kGUIDMapSchema);
  // SQLite cannot switch to WAL inside a transaction; this runs while opening, before any is
  // begun.
  ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
  LimitLocalPageCache(db, GetDatabasePath());
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::kCreateWorkspaceVersionTable);
    ExecuteSQL(db,
               L"CREATE TABLE IF NOT EXISTS GUIDMap (GUID TEXT NOT NULL, FileID TEXT NOT NULL , "
               L"FileIDPath TEXT NOT NULL, PRIMARY KEY (GUID) ON CONFLICT REPLACE)");
    ExecuteSQL(db, L"CREATE UNIQUE INDEX IF NOT EXISTS FileIDIndex ON GUIDMap (FileID)");
    ExecuteSQL(db, L"CREATE INDEX IF NOT EXISTS FileIDPathIndex ON GUIDMap (FileIDPath)");
    // The version is recorded last, so a creation cut short starts again at version 0, and IF NOT
    // EXISTS passes over what is already there.
    CreateDatabaseVersionTable(db, kGUIDMapSchema, 1);
    version = 1;
  }
  if (version != kGUIDMapVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
