/*
 * Runs single SQL statements on a raw connection and turns SQLite result codes into log lines and
 * exceptions. The functions that report failure share one path: a bad code from prepare, bind or
 * step goes to ThrowSQLiteException, which logs it and throws, while the statement handle
 * finalises itself as the scope unwinds. The version functions build on this, with
 * ReadSchemaVersion catching the two codes that mean no version is stored yet. The last three
 * functions make settings that belong to one connection and so have to be repeated for each.
 */
#include "localdb/DatabaseUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DHandle.h"
#include "localdb/SQLiteStatement.h"

namespace ZEV {

namespace {

// DatabaseName is the primary key, so one file can hold the versions of several schemas, one row
// each, and writing a version again replaces its row.
const wchar_t* const kCreateSchemaVersionTable =
    L"CREATE TABLE IF NOT EXISTS SchemaVersion (DatabaseName TEXT NOT NULL, DatabaseVersion "
    L"INTEGER NOT NULL, PRIMARY KEY (DatabaseName) ON CONFLICT REPLACE)";
const wchar_t* const kSetSchemaVersion =
    L"INSERT OR REPLACE INTO SchemaVersion (DatabaseName, DatabaseVersion) VALUES (?, ?)";
const wchar_t* const kGetSchemaVersion =
    L"SELECT DatabaseVersion from SchemaVersion WHERE DatabaseName = ?";

// Keeps folder names out of the log: "/data/x/sync.db" becomes "sync.db". A name without a slash,
// or one ending in a slash, is shown whole, so the log line is not left without a name.
std::wstring ShownName(const std::wstring& name) {
  const std::wstring::size_type slash = name.find_last_of(L'/');
  if (slash == std::wstring::npos) {
    return name;
  }
  const std::wstring last = name.substr(slash + 1);
  return last.empty() ? name : last;
}

// Codes 101 (done) and 1 (error) are also what ReadSchemaVersion meets on a file without a
// version, so that ordinary probe is logged below the error level.
ZEVLOG::Level LevelForCode(int code) {
  if (code == SQLITE_DONE || code == SQLITE_EMPTY) {
    return ZEVLOG::kDetail;
  }
  if (code == SQLITE_ERROR) {
    return ZEVLOG::kWarn;
  }
  return ZEVLOG::kError;
}

}  // namespace

// Knows primary result codes only. An extended code such as 266 (10 + 256, a read error) matches
// no case and gets the default text, though the log line still shows its number.
std::wstring GetSQLiteErrorString(int code) {
  switch (code) {
    case 0:
      return L"Successful result";
    case 1:
      return L"SQL error or missing database";
    case 2:
      return L"Internal logic error in SQLite";
    case 3:
      return L"Access permission denied";
    case 4:
      return L"Callback routine requested an abort";
    case 5:
      return L"The database file is locked";
    case 6:
      return L"A table in the database is locked";
    case 7:
      return L"A malloc() failed";
    case 8:
      return L"Attempt to write a readonly database";
    case 9:
      return L"Operation terminated by sqlite3_interrupt()";
    case 10:
      return L"Some kind of disk I/O error occurred";
    case 11:
      return L"The database disk image is malformed";
    case 12:
      return L"Unknown opcode in sqlite3_file_control()";
    case 13:
      return L"Insertion failed because database is full";
    case 14:
      return L"Unable to open the database file";
    case 15:
      return L"Database lock protocol error";
    case 16:
      return L"Database is empty";
    case 17:
      return L"The database schema changed";
    case 18:
      return L"String or BLOB exceeds size limit";
    case 19:
      return L"Abort due to constraint violation";
    case 20:
      return L"Data type mismatch";
    case 21:
      return L"Library used incorrectly";
    case 22:
      return L"Uses OS features not supported on host";
    case 23:
      return L"Authorization denied";
    case 24:
      return L"Auxiliary database format error";
    case 25:
      return L"2nd parameter to sqlite3_bind out of range";
    case 26:
      return L"File opened that is not a database file";
    case 100:
      return L"sqlite3_step() has another row ready";
    case 101:
      return L"sqlite3_step() has finished executing";
    default:
      return L"unrecognized error code";
  }
}

void DatabaseUtilsLogSQLiteException(int code, const std::wstring& name, const wchar_t* sourceFile,
                                     unsigned int line) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  const ZEVLOG::Level level = LevelForCode(code);
  // Checked before the text is built, so a filtered level costs no string work.
  if (logger == nullptr || !logger->IsEnabled(level, ZEVLOG::kDatabase)) {
    return;
  }
  // Building the text can itself throw, for instance when memory runs out. ThrowSQLiteException
  // relies on this function returning, or its caller would get that exception instead of the one
  // carrying the SQLite code.
  try {
    std::wostringstream text;
    text << L"SQLite code " << code << L": " << GetSQLiteErrorString(code) << L" in "
         << ShownName(name);
    logger->LogSource(level, ZEVLOG::kDatabase, sourceFile, line, text.str().c_str());
  } catch (...) {
    logger->LogFallback(sourceFile, line);
  }
}

void ThrowSQLiteException(int code, const std::wstring& name, const wchar_t* sourceFile,
                          unsigned int line) {
  DatabaseUtilsLogSQLiteException(code, name, sourceFile, line);
  ZEV_THROW(ZEVLOG::kDatabase,
            SQLiteDatabaseException(static_cast<unsigned int>(code), SQLITEDATABASEEXCEPTION));
}

void ExecuteSQL(sqlite3* connection, const std::wstring& sql, const std::wstring& name) {
  ExecuteSQL(connection, sql, name, SQLValues());
}

void ExecuteSQL(sqlite3* connection, const std::wstring& sql, const std::wstring& name,
                const SQLValues& values) {
  // The statement text holds placeholders only, never the values.
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"Executing: " << sql);
  SQLiteStatementHandle statement;
  const std::string utf8 = WideToUTF8(sql);
  // A length of -1 reads up to the terminating null. With a null tail pointer, whatever follows
  // the first statement is ignored.
  int result = sqlite3_prepare_v2(connection, utf8.c_str(), -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  // Empty text or a mere comment compiles to no statement with SQLITE_OK, which counts as success
  // here.
  if (static_cast<sqlite3_stmt*>(statement) == nullptr) {
    return;
  }
  result = BindSQLValues(statement, values);
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  result = sqlite3_step(statement);
  if (result != SQLITE_ROW && result != SQLITE_DONE && result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
}

void CreatePrivateDatabaseFile(const std::string& path) {
  // Only real paths: SQLite also takes names such as ":memory:".
  if (path.empty() || path[0] != '/') {
    return;
  }
  // O_EXCL makes the call fail on an existing file, leaving its content and mode alone. It also
  // means a database already in use is not opened and closed here, which matters because closing
  // any descriptor of a file drops the POSIX locks this process holds on it, SQLite's included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  }
}

// Can be repeated: an existing table is kept, but the version stored for schemaName is overwritten
// with the one given.
void CreateDatabaseVersionTable(sqlite3* connection, const std::wstring& schemaName, int version) {
  ExecuteSQL(connection, kCreateSchemaVersionTable, schemaName);
  SetDatabaseVersion(connection, schemaName, version);
}

void SetDatabaseVersion(sqlite3* connection, const std::wstring& schemaName, int version) {
  ExecuteSQL(connection, kSetSchemaVersion, schemaName, {schemaName, SQLInt(version)});
}

int GetDatabaseVersion(sqlite3* connection, const std::wstring& schemaName) {
  SQLiteStatementHandle statement;
  const std::string utf8 = WideToUTF8(kGetSchemaVersion);
  // A missing SchemaVersion table already fails here, with code 1, because SQLite resolves table
  // names while preparing.
  int result = sqlite3_prepare_v2(connection, utf8.c_str(), -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, schemaName, ZEVDB_SOURCE);
  }
  result = BindSQLValues(statement, {schemaName});
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, schemaName, ZEVDB_SOURCE);
  }
  result = sqlite3_step(statement);
  // A table without a row for the name ends at once with SQLITE_DONE, so 101 is what gets thrown.
  if (result != SQLITE_ROW) {
    ThrowSQLiteException(result, schemaName, ZEVDB_SOURCE);
  }
  return sqlite3_column_int(statement, 0);
}

int ReadSchemaVersion(sqlite3* connection, const std::wstring& schemaName) {
  try {
    return GetDatabaseVersion(connection, schemaName);
  } catch (const SQLiteDatabaseException& e) {
    // Both codes are logged by the throwing side before they arrive here, so a new file leaves a
    // log line even though the caller just sees 0.
    if (e.GetErrorCode() == SQLITE_ERROR || e.GetErrorCode() == SQLITE_DONE) {
      return 0;
    }
    throw;
  }
}

bool TableHasColumn(sqlite3* connection, const std::wstring& table, const std::wstring& column,
                    const std::wstring& name) {
  SQLiteStatementHandle statement;
  int result =
      sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", -1,
                         &statement, nullptr);
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  result = BindSQLValues(statement, {table, column});
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  result = sqlite3_step(statement);
  if (result != SQLITE_ROW) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  return sqlite3_column_int(statement, 0) > 0;
}

void LimitLocalPageCache(sqlite3* connection, const std::wstring& name) {
  // A negative size is SQLite's form for a limit in KiB rather than in pages.
  ExecuteSQL(connection, L"PRAGMA cache_size=-" + std::to_wstring(kLocalPageCacheKiB), name);
}

// Call this outside a transaction and before FolderChangeJournal::Watch: when the setting changes,
// SQLite deletes the connection's existing temporary objects, and the journal's triggers are among
// them.
void KeepTemporaryDataInMemory(sqlite3* connection, const std::wstring& name) {
  ExecuteSQL(connection, L"PRAGMA temp_store=MEMORY", name);
}

// Asks the file for its journal mode rather than assuming one, so a switch to the write-ahead log
// has to come before this call. An answer of "delete", for example, leaves the flushes as they
// are.
void FlushAtCheckpointsOnlyIfLogged(sqlite3* connection, const std::wstring& name) {
  std::string mode;
  {
    SQLiteStatementHandle statement;
    int result = sqlite3_prepare_v2(connection, "PRAGMA journal_mode", -1, &statement, nullptr);
    if (result != SQLITE_OK) {
      ThrowSQLiteException(result, name, ZEVDB_SOURCE);
    }
    result = sqlite3_step(statement);
    if (result != SQLITE_ROW) {
      ThrowSQLiteException(result, name, ZEVDB_SOURCE);
    }
    const unsigned char* text = sqlite3_column_text(statement, 0);
    mode = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  if (sqlite3_stricmp(mode.c_str(), "wal") == 0) {
    ExecuteSQL(connection, L"PRAGMA synchronous=NORMAL", name);
  }
}

}  // namespace ZEV
