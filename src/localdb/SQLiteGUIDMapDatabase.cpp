#include "localdb/SQLiteGUIDMapDatabase.h"

#include <algorithm>
#include <utility>

#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kGUIDMapSchema = L"GUIDSYNCDB";
const int kGUIDMapVersion = 1;

using TextPair = std::pair<std::wstring, std::wstring>;

void ReadText(const SQLiteStatement& row, std::wstring& out) { out = row.ColumnText(0); }

void ReadTextPair(const SQLiteStatement& row, TextPair& out) {
  out.first = row.ColumnText(0);
  out.second = row.ColumnText(1);
}

const size_t kGUIDBatch = 64;

struct GUIDRow {
  std::wstring fileID;
  std::wstring guid;
  std::wstring fileIDPath;
};

void ReadGUIDRow(const SQLiteStatement& row, GUIDRow& out) {
  out.fileID = row.ColumnText(0);
  out.guid = row.ColumnText(1);
  out.fileIDPath = row.ColumnText(2);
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
  if (!HasChanged(guid, fileID, fileIDPath)) {
    return;
  }
  // OR REPLACE also removes another GUID's row that held this FileID: one
  // file-system object carries one sync ID.
  ExecuteInsertOr(L"INSERT OR REPLACE INTO GUIDMap (GUID, FileID, FileIDPath) VALUES (?, ?, ?)",
                  {guid, fileID, fileIDPath}, [&] { UpdateGUIDMap(guid, fileID, fileIDPath); });
}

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
  if (!QueryOne(L"SELECT GUID, FileIDPath FROM GUIDMap WHERE FileID = ?", {fileID}, row,
                ReadTextPair, ZEVDB_SOURCE)) {
    return false;
  }
  guid = row.first;
  fileIDPath = row.second;
  return true;
}

void SQLiteGUIDMapDatabase::GetGUIDsWithFileIDs(const std::vector<std::wstring>& fileIDs,
                                                GUIDRows& out) {
  // A fixed number of parameters per statement, so that one prepared statement
  // serves every batch; a short batch repeats its first ID.
  static const std::wstring kBatchQuery = [] {
    std::wstring sql = L"SELECT FileID, GUID, FileIDPath FROM GUIDMap WHERE FileID IN (?";
    for (size_t i = 1; i < kGUIDBatch; ++i) {
      sql += L", ?";
    }
    return sql + L")";
  }();
  SQLValues values;
  std::vector<GUIDRow> rows;
  for (size_t begin = 0; begin < fileIDs.size(); begin += kGUIDBatch) {
    const size_t end = std::min(fileIDs.size(), begin + kGUIDBatch);
    values.assign(fileIDs.begin() + begin, fileIDs.begin() + end);
    const SQLValue first = values.front();
    values.resize(kGUIDBatch, first);
    rows.clear();
    QueryAll(kBatchQuery, values, rows, ReadGUIDRow, ZEVDB_SOURCE);
    for (GUIDRow& row : rows) {
      out[std::move(row.fileID)] = {std::move(row.guid), std::move(row.fileIDPath)};
    }
  }
}

bool SQLiteGUIDMapDatabase::GetGUIDWithFileIDPath(const std::wstring& fileIDPath,
                                                  std::wstring& guid) {
  return QueryOne(L"SELECT GUID FROM GUIDMap WHERE FileIDPath = ?", {fileIDPath}, guid, ReadText,
                  ZEVDB_SOURCE);
}

bool SQLiteGUIDMapDatabase::GetGUIDMap(const std::wstring& guid, std::wstring& fileID,
                                       std::wstring& fileIDPath) {
  TextPair row;
  if (!QueryOne(L"SELECT FileID, FileIDPath FROM GUIDMap WHERE GUID = ?", {guid}, row, ReadTextPair,
                ZEVDB_SOURCE)) {
    return false;
  }
  fileID = row.first;
  fileIDPath = row.second;
  return true;
}

void SQLiteGUIDMapDatabase::RemoveGUIDMap(const std::wstring& guid) {
  ExecuteSQL(GetDatabase(), L"DELETE FROM GUIDMap WHERE GUID=?", {guid});
}

void SQLiteGUIDMapDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IGUIDMapDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  int version = ReadSchemaVersion(kGUIDMapSchema);
  ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
  LimitLocalPageCache(db, GetDatabasePath());
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::kCreateWorkspaceVersionTable);
    ExecuteSQL(db,
               L"CREATE TABLE IF NOT EXISTS GUIDMap (GUID TEXT NOT NULL, FileID TEXT NOT NULL , "
               L"FileIDPath TEXT NOT NULL, PRIMARY KEY (GUID) ON CONFLICT REPLACE)");
    ExecuteSQL(db, L"CREATE UNIQUE INDEX IF NOT EXISTS FileIDIndex ON GUIDMap (FileID)");
    ExecuteSQL(db, L"CREATE INDEX IF NOT EXISTS FileIDPathIndex ON GUIDMap (FileIDPath)");
    CreateDatabaseVersionTable(db, kGUIDMapSchema, 1);
    version = 1;
  }
  if (version != kGUIDMapVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
