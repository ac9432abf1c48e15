#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/DeferredFolderFlushes.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DHandle.h"
#include "localdb/DatabaseUtils.h"
#include "localdb/FolderChangeJournal.h"
#include "localdb/ITransactionalDatabase.h"
#include "localdb/RecordChangeStamp.h"
#include "localdb/SQLiteStatement.h"
#include "localdb/StatementCache.h"

namespace ZEV {

// The SQLite side shared by every database class: one connection per object,
// opened on first use with the schema check of the most derived class, the
// busy wait, transactions and statement preparation with bound values.
//
// Thread contract: none of its own. One object is used by one thread at a
// time; several objects (on any threads) may hold connections to one file,
// and SQLite's file locking with the busy wait arbitrates between them.
template <class I>
class SQLiteTransactionalDatabase : public I {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 8000;
  // One savepoint per record transaction inside a batch: run as data statements, so that they
  // are prepared once per connection rather than once per record.
  static constexpr const wchar_t* kSavepoint = L"SAVEPOINT scoped";
  static constexpr const wchar_t* kReleaseSavepoint = L"RELEASE SAVEPOINT scoped";
  static constexpr const wchar_t* kRollBackToSavepoint = L"ROLLBACK TRANSACTION TO SAVEPOINT scoped";

  explicit SQLiteTransactionalDatabase(const std::wstring& databasePath)
      : databasePath_(databasePath) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::SQLiteTransactionalDatabase()");
  }

  ~SQLiteTransactionalDatabase() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::~SQLiteTransactionalDatabase()");
    SQLiteTransactionalDatabase::CloseDatabase();
  }

  // The object's own record, not SQLite's state.
  bool IsInTransaction() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::IsInTransaction()");
    return inTransaction_;
  }

  void BeginTransaction() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::BeginTransaction()");
    OpenDatabaseIfNeeded();
    if (inTransaction_) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase,
                   L"Attempting to begin a transaction while already in a transaction");
      ThrowSQLiteError(SQLITE_ERROR, ZEVDB_SOURCE);
    }
    if (BatchStillOpen()) {
      // Inside a batch the transaction is a savepoint: its rollback undoes its own writes only,
      // as a transaction of its own would.
      ExecuteSQL(connection_, kSavepoint, {});
      inTransaction_ = true;
      return;
    }
    if (sqlite3_get_autocommit(connection_) == 0) {
      return;
    }
    ExecuteSQL(connection_, L"BEGIN TRANSACTION");
    inTransaction_ = true;
  }

  void CommitTransaction() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::CommitTransaction()");
    OpenDatabaseIfNeeded();
    if (!EndRecordedTransaction()) {
      return;
    }
    if (BatchStillOpen()) {
      try {
        ExecuteSQL(connection_, kReleaseSavepoint, {});
      } catch (const SQLiteDatabaseException&) {
        LeaveBatch();
        throw;
      }
      EndBatchIfDue();
      return;
    }
    CommitOrRollBack();
  }

  void AbortTransaction() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::AbortTransaction()");
    OpenDatabaseIfNeeded();
    if (!EndRecordedTransaction()) {
      return;
    }
    if (!BatchStillOpen()) {
      RollBackOrClose();
      return;
    }
    ++batchGeneration_;
    try {
      ExecuteSQL(connection_, kRollBackToSavepoint, {});
      ExecuteSQL(connection_, kReleaseSavepoint, {});
    } catch (const SQLiteDatabaseException&) {
      LeaveBatch();
      throw;
    }
    EndBatchIfDue();
  }

  // The batch takes the write lock at once: begun as a read, it could not become a write once
  // another connection had committed, and would fail instead of waiting its turn.
  bool BeginBatch() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::BeginBatch()");
    OpenDatabaseIfNeeded();
    if (BatchStillOpen()) {
      return true;
    }
    if (inTransaction_ || sqlite3_get_autocommit(connection_) == 0) {
      return false;
    }
    ExecuteSQL(connection_, L"BEGIN IMMEDIATE TRANSACTION");
    batchOpen_ = true;
    batchEndDue_ = false;
    ++batchGeneration_;
    return true;
  }

  bool ReadChangeStamp(std::string& stamp) override {
    return RecordChangeStamp::Read(GetDatabase(), stamp);
  }

  std::wstring GetFilePath() const override { return databasePath_; }

  void CommitBatch() override {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::CommitBatch()");
    if (!BatchStillOpen()) {
      return;
    }
    if (inTransaction_) {
      // Never half of a scoped transaction: the batch ends with it.
      batchEndDue_ = true;
      return;
    }
    batchOpen_ = false;
    CommitOrRollBack();
  }

  virtual void LogError(int code, const wchar_t* sourceFile, unsigned int line) {
    DatabaseUtilsLogSQLiteException(code, databasePath_, sourceFile, line);
  }

  virtual void CreateOrUpgradeDatabaseIfNeeded() {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::CreateOrUpgradeDatabaseIfNeeded()");
  }

  virtual void CloseDatabase() {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::CloseDatabase()");
    inTransaction_ = false;
    batchOpen_ = false;
    ++batchGeneration_;
    statements_.Clear();
    connection_.Free();
  }

  virtual void OnOpenDatabase() {}

  virtual sqlite3* GetDatabase() {
    OpenDatabaseIfNeeded();
    return connection_;
  }

  // How long a statement waits for another connection's lock before it fails;
  // applies to the open connection and to later ones.
  void SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    if (static_cast<sqlite3*>(connection_) != nullptr) {
      sqlite3_busy_timeout(connection_, busyTimeoutMs_);
    }
  }

  const std::wstring& GetDatabasePath() const { return databasePath_; }

 protected:
  void OpenDatabaseIfNeeded() {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
                 L"SQLiteTransactionalDatabase<>::OpenDatabaseIfNeeded()");
    if (static_cast<sqlite3*>(connection_) != nullptr) {
      return;
    }
    const std::string path = WideToUTF8(databasePath_);
    CreatePrivateDatabaseFile(path);
    const int result = sqlite3_open(path.c_str(), &connection_);
    if (result != SQLITE_OK) {
      // Release what SQLite handed back, so the next use tries the open again.
      connection_.Free();
      ThrowSQLiteError(result, ZEVDB_SOURCE);
    }
    sqlite3_busy_timeout(connection_, busyTimeoutMs_);
    // Renames whose folders wait for a flush reach the disk before anything this commit says
    // about them: the hook runs before SQLite writes the commit.
    sqlite3_commit_hook(connection_, &FlushDeferredFoldersBeforeCommit, nullptr);
    try {
      KeepTemporaryDataInMemory(connection_, databasePath_);
      CreateOrUpgradeDatabaseIfNeeded();
      FlushAtCheckpointsOnlyIfLogged(connection_, databasePath_);
      FolderChangeJournal::Watch(connection_, databasePath_);
      RecordChangeStamp::Install(connection_, databasePath_);
      OnOpenDatabase();
    } catch (...) {
      // A failed schema check must not leave a connection that later uses
      // would take as checked.
      CloseDatabase();
      throw;
    }
  }

  static int FlushDeferredFoldersBeforeCommit(void*) {
    ZEVFS::DeferredFolderFlushes::Instance().FlushAll();
    return 0;  // go on with the commit
  }

  // Schema and transaction statements: prepared for this one run.
  void ExecuteSQL(sqlite3* connection, const std::wstring& sql) {
    ZEV::ExecuteSQL(connection, sql, databasePath_);
  }

  // Data statements: fixed texts with values bound, prepared once per
  // connection.
  void ExecuteSQL(sqlite3* connection, const std::wstring& sql, const SQLValues& values) {
    if (connection != static_cast<sqlite3*>(connection_)) {
      ZEV::ExecuteSQL(connection, sql, databasePath_, values);
      return;
    }
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"Executing: " << sql);
    SQLiteStatement statement = PrepareStatement(sql, values, ZEVDB_SOURCE);
    const int result = statement.Step();
    if (result != SQLITE_ROW && result != SQLITE_DONE && result != SQLITE_OK) {
      ThrowSQLiteError(result, ZEVDB_SOURCE);
    }
  }

  // Runs an insert; when it fails on a constraint (the key is already
  // stored), runs onConflict instead. Other failures propagate.
  template <class OnConflict>
  void ExecuteInsertOr(const std::wstring& sql, const SQLValues& values, OnConflict onConflict) {
    try {
      ExecuteSQL(GetDatabase(), sql, values);
    } catch (const SQLiteDatabaseException& e) {
      if (e.GetErrorCode() != SQLITE_CONSTRAINT) {
        throw;
      }
      onConflict();
    }
  }

  // A reused prepared statement for sql with values bound; a prepare or bind
  // failure is logged at the caller's location and thrown.
  SQLiteStatement PrepareStatement(std::wstring_view sql, const SQLValues& values,
                                   const wchar_t* sourceFile, unsigned int line) {
    sqlite3* connection = GetDatabase();
    SQLiteStatement statement;
    int result = statements_.Prepare(connection, sql, statement);
    if (result == SQLITE_OK) {
      result = statement.Bind(values);
    }
    if (result != SQLITE_OK) {
      ThrowSQLiteError(result, sourceFile, line);
    }
    return statement;
  }

  // Steps a single-row read: true on a row, false when there is none; any
  // other result is logged and thrown.
  bool StepForRow(SQLiteStatement& statement, const wchar_t* sourceFile, unsigned int line) {
    const int result = statement.Step();
    if (result == SQLITE_ROW) {
      return true;
    }
    if (result == SQLITE_DONE || result == SQLITE_OK) {
      return false;
    }
    ThrowSQLiteError(result, sourceFile, line);
  }

  // Single-row read: on a row, read(statement, out) fills out and the answer
  // is true; without one out is untouched and the answer false.
  template <class Row, class Reader>
  bool QueryOne(std::wstring_view sql, const SQLValues& values, Row& out, const Reader& read,
                const wchar_t* sourceFile, unsigned int line) {
    SQLiteStatement statement = PrepareStatement(sql, values, sourceFile, line);
    if (!StepForRow(statement, sourceFile, line)) {
      return false;
    }
    read(statement, out);
    return true;
  }

  // Calls visit(statement) with the statement on each row in turn, in the
  // order SQLite returns them.
  template <class Visit>
  void QueryEach(std::wstring_view sql, const SQLValues& values, const Visit& visit,
                 const wchar_t* sourceFile, unsigned int line) {
    SQLiteStatement statement = PrepareStatement(sql, values, sourceFile, line);
    while (StepForRow(statement, sourceFile, line)) {
      visit(statement);
    }
  }

  // Appends one default-constructed Row filled by read from the statement's
  // row. The row is made in its place in out: a pass reads records by the
  // thousand, and a temporary moved in would cost a record's making and
  // unmaking each. A read that fails appends nothing.
  template <class Row, class Reader>
  static void AppendRow(const SQLiteStatement& statement, std::vector<Row>& out,
                        const Reader& read) {
    out.emplace_back();
    try {
      read(statement, out.back());
    } catch (...) {
      out.pop_back();
      throw;
    }
  }

  // List read: appends one default-constructed Row per row, filled by read,
  // in the order SQLite returns them. Rows appended before a failing step
  // stay appended.
  template <class Row, class Reader>
  void QueryAll(std::wstring_view sql, const SQLValues& values, std::vector<Row>& out,
                const Reader& read, const wchar_t* sourceFile, unsigned int line) {
    QueryEach(
        sql, values, [&](const SQLiteStatement& statement) { AppendRow(statement, out, read); },
        sourceFile, line);
  }

  [[noreturn]] void ThrowSQLiteError(int code, const wchar_t* sourceFile, unsigned int line) {
    LogError(code, sourceFile, line);
    ZEV_THROW(ZEVLOG::kDatabase,
              SQLiteDatabaseException(static_cast<unsigned int>(code), SQLITEDATABASEEXCEPTION));
  }

  [[noreturn]] void ThrowNewerVersion(int version, ZEVLOG::Level level, int code,
                                      const wchar_t* sourceFile, unsigned int line) {
    ZEVLOG_WRITE(level, ZEVLOG::kDatabase,
                 L"Working with a newer database version than expecting; version = " << version);
    ThrowSQLiteError(code, sourceFile, line);
  }

  int ReadSchemaVersion(const std::wstring& schemaName) {
    return ZEV::ReadSchemaVersion(GetDatabase(), schemaName);
  }

  // Nonzero while this object's batch is open: the write lock it holds keeps every other
  // connection from writing, so what the batch reads changes only through this connection. The
  // value is another one for every batch and after any rollback; a reader keeping rows for the
  // batch drops them when it changes (and when the connection writes them).
  std::uint64_t BatchGeneration() { return BatchStillOpen() ? batchGeneration_ : 0; }

  bool HasColumn(const std::wstring& table, const std::wstring& column) {
    return TableHasColumn(GetDatabase(), table, column, databasePath_);
  }

  // An upgrade step that adds one column: when version equals from, adds the
  // column unless the table already has it (a step cut short before its
  // version was recorded, or a version that could not be read), then records
  // and moves to from + 1.
  void UpgradeByAddingColumn(int& version, int from, const std::wstring& schemaName,
                             const std::wstring& table, const std::wstring& column,
                             const std::wstring& alterStatement) {
    if (version != from) {
      return;
    }
    if (!HasColumn(table, column)) {
      ExecuteSQL(GetDatabase(), alterStatement);
    }
    SetDatabaseVersion(GetDatabase(), schemaName, from + 1);
    version = from + 1;
  }

 private:
  // Clears the in-transaction flag; true when the transaction this object
  // began is still open in SQLite (an error may already have ended it).
  bool EndRecordedTransaction() {
    if (!inTransaction_) {
      return false;
    }
    inTransaction_ = false;
    return sqlite3_get_autocommit(connection_) == 0;
  }

  // Whether this object's batch is still open in SQLite (an error may have ended it).
  bool BatchStillOpen() {
    if (batchOpen_ && sqlite3_get_autocommit(connection_) != 0) {
      batchOpen_ = false;
    }
    return batchOpen_;
  }

  // A scoped transaction inside the batch that could not be ended cleanly: the batch cannot
  // go on without knowing which of its writes stand, so all of it goes.
  void LeaveBatch() {
    batchOpen_ = false;
    batchEndDue_ = false;
    RollBackOrClose();
  }

  // A batch asked to commit while a scoped transaction was open commits once that one ended.
  void EndBatchIfDue() {
    if (batchEndDue_) {
      batchEndDue_ = false;
      batchOpen_ = false;
      CommitOrRollBack();
    }
  }

  // A COMMIT that fails (a reader holding the file past the busy wait, a full disk) is rolled
  // back before the failure is thrown, so the writes are neither silently lost nor left pending
  // on the connection.
  void CommitOrRollBack() {
    try {
      ExecuteSQL(connection_, L"COMMIT TRANSACTION");
    } catch (const SQLiteDatabaseException&) {
      RollBackOrClose();
      throw;
    }
  }

  void RollBackOrClose() {
    ++batchGeneration_;
    try {
      ExecuteSQL(connection_, L"ROLLBACK TRANSACTION");
    } catch (const std::exception&) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kDatabase,
                   L"Error attempting to abort the transaction - closing the database");
      CloseDatabase();
    }
  }

  std::wstring databasePath_;
  SQLiteConnectionHandle connection_;
  bool inTransaction_ = false;
  bool batchOpen_ = false;
  bool batchEndDue_ = false;
  std::uint64_t batchGeneration_ = 1;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
  StatementCache statements_;
};

}  // namespace ZEV
