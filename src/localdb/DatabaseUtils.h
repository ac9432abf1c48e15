#pragma once

// Free functions shared by every database object: running one statement,
// the SchemaVersion table, and the texts and log lines of SQLite result codes.
// Values always travel as bound parameters ("?" in the statement text); the
// statement texts themselves are fixed. Thread-safe as SQLite connections are:
// one connection per thread at a time.

#include <sqlite3.h>

#include <string>

#include "foundation/Log.h"
#include "localdb/SQLValue.h"

namespace ZEV {

// Runs the first statement of sql once with values bound; throws
// SQLiteDatabaseException with the SQLite result on failure. name only
// appears in the error line.
void ExecuteSQL(sqlite3* connection, const std::wstring& sql, const std::wstring& name);
void ExecuteSQL(sqlite3* connection, const std::wstring& sql, const std::wstring& name,
                const SQLValues& values);

// One log line for a SQLite result code: level 4 for 101 and 16, 3 for 1,
// 2 for the rest; name is shown without its folder. Throws nothing.
void DatabaseUtilsLogSQLiteException(int code, const std::wstring& name, const wchar_t* sourceFile,
                                     unsigned int line);
std::wstring GetSQLiteErrorString(int code);

// Logs the code under name, then throws SQLiteDatabaseException(code).
[[noreturn]] void ThrowSQLiteException(int code, const std::wstring& name,
                                       const wchar_t* sourceFile, unsigned int line);

// Creates an empty database file of this user alone (0600) where none exists, before SQLite
// opens it: SQLite makes new files readable by all that the umask allows, and gives its
// journal and write-ahead log files the mode of the database. Failures are left to the open.
void CreatePrivateDatabaseFile(const std::string& path);

void CreateDatabaseVersionTable(sqlite3* connection, const std::wstring& schemaName, int version);
void SetDatabaseVersion(sqlite3* connection, const std::wstring& schemaName, int version);
// Throws with code 1 when there is no SchemaVersion table and 101 when it has
// no row for the name; never answers 0 for a missing row.
int GetDatabaseVersion(sqlite3* connection, const std::wstring& schemaName);

// The stored version, or 0 when the file has no version for the schema yet
// (no table, no row). Other failures (a busy or damaged file) propagate, so a
// transient error never makes the schema code rerun creation and upgrade
// statements over existing rows.
int ReadSchemaVersion(sqlite3* connection, const std::wstring& schemaName);

// Whether the table has the column, from the table's own definition.
bool TableHasColumn(sqlite3* connection, const std::wstring& table, const std::wstring& column,
                    const std::wstring& name);

// The most page cache one connection to a local database (the workspace view,
// the ID map) may hold, in KiB. A reconciliation visits every row of the tree
// about once per pass, so pages kept beyond the inner pages of the B-trees and
// the rows of the folder at hand serve no later read; a cache sized by the
// tree only grew with it.
inline constexpr int kLocalPageCacheKiB = 2048;
// Bounds the connection's page cache to kLocalPageCacheKiB. The setting lives
// with the connection, not the file, so it is made on every open.
void LimitLocalPageCache(sqlite3* connection, const std::wstring& name);

// Drops the flush at every commit on a connection whose file keeps a
// write-ahead log (synchronous=NORMAL); a file in the rollback journal keeps
// its flushes. In the log a killed process still loses no commit, and a power
// cut loses at most the last commits, all after every kept one, which the next
// pass makes good by pairing each file with its server twin by content. The
// setting lives with the connection, so it is made on every open.
void FlushAtCheckpointsOnlyIfLogged(sqlite3* connection, const std::wstring& name);

// Keeps the connection's temporary data in memory, statement journals above all. A batch holds
// many statements in one transaction, and each statement that may fail halfway journals the
// pages it changes; by default a journal that once outgrew 64 KiB moves to a file in the
// system's temporary folder for the rest of the connection's life, and every later statement
// writes its pages there. The journals of the statements here are a few pages each. The setting
// lives with the connection, so it is made on every open.
void KeepTemporaryDataInMemory(sqlite3* connection, const std::wstring& name);

}  // namespace ZEV

// The source location of the line that uses it, for error lines.
#define ZEVDB_SOURCE ZEVLOG_WIDEN(__FILE__), static_cast<unsigned int>(__LINE__)
