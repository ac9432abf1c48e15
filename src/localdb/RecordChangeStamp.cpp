/*
 * Keeps a one-row write counter in a record database and has the connection raise it through
 * temporary triggers. Install finds out which of three record tables exist, creates the counter
 * row if Read cannot find it, then adds three triggers for each table found. Temporary triggers
 * belong to one connection and vanish when it closes, so Install has to run on each connection
 * whose writes should count.
 */
#include "localdb/RecordChangeStamp.h"

#include <string>
#include <vector>

#include "localdb/DatabaseUtils.h"

namespace ZEV {

namespace {

constexpr const char kTable[] = "ZevChangeStamp";

// A failed prepare gives an empty list, just as a database with none of the three tables does, and
// Install then returns without touching the database.
std::vector<std::string> RecordTables(sqlite3* connection) {
  std::vector<std::string> tables;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection,
                         "SELECT name FROM main.sqlite_master WHERE type='table' AND name IN "
                         "('Files', 'Folders', 'GUIDMap')",
                         -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
  }
  sqlite3_finalize(statement);
  return tables;
}

}  // namespace

void RecordChangeStamp::Install(sqlite3* connection, const std::wstring& name) {
  const std::vector<std::string> tables = RecordTables(connection);
  if (tables.empty()) {
    return;
  }
  const auto run = [&](const std::string& sql) {
    const int code = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
      ThrowSQLiteException(code, name, ZEVDB_SOURCE);
    }
  };
  // Looked at first: a connection that finds the row in place takes no write lock.
  std::string stamp;
  if (!Read(connection, stamp)) {
    // Both statements tolerate a table or row that is already there, so if another connection
    // creates the row after the Read above, its identity stays. The key and its CHECK hold the
    // table to one row. The identity is 16 random bytes written as 32 hex digits.
    run(std::string("CREATE TABLE IF NOT EXISTS main.") + kTable +
        " (Id INTEGER PRIMARY KEY CHECK (Id = 1), Identity TEXT NOT NULL, Writes INTEGER NOT "
        "NULL);"
        "INSERT OR IGNORE INTO main." +
        kTable + " VALUES (1, lower(hex(randomblob(16))), 0);");
  }
  // A trigger's statements name tables without their database; the stamp's
  // name is this program's own, so nothing in the temporary schema hides it.
  for (const std::string& table : tables) {
    const std::string bump =
        std::string(" ON main.\"") + table + "\" BEGIN UPDATE " + kTable +
        " SET Writes = Writes + 1 WHERE Id = 1; END;";
    // For Files this makes ZevStampFilesInsert, ZevStampFilesUpdate and ZevStampFilesDelete.
    // SQLite triggers fire per row, so an UPDATE that touches five rows adds 5.
    for (const char* kind : {"Insert", "Update", "Delete"}) {
      run(std::string("CREATE TEMP TRIGGER IF NOT EXISTS ZevStamp") + table + kind + " AFTER " +
          (kind[0] == 'I' ? "INSERT" : kind[0] == 'U' ? "UPDATE" : "DELETE") + bump);
    }
  }
}

// A missing table makes the prepare fail, which comes back as false and not as an exception;
// Install relies on that for a new database. On false the caller's text is left as it was.
bool RecordChangeStamp::Read(sqlite3* connection, std::string& stamp) {
  sqlite3_stmt* statement = nullptr;
  const std::string sql =
      std::string("SELECT Identity || ':' || Writes FROM main.") + kTable + " WHERE Id = 1";
  bool found = false;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    if (text != nullptr) {
      stamp.assign(reinterpret_cast<const char*>(text));
      found = true;
    }
  }
  sqlite3_finalize(statement);
  return found;
}

}  // namespace ZEV
