#pragma once

// Helpers for the database tests: a raw SQLite connection that the code under
// test does not own (fixtures, second connections, inspection) and a trace of
// the statements a connection runs.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/TextUtils.h"
#include "support/TempHome.h"

namespace ZEVTest {

class RawConnection {
 public:
  explicit RawConnection(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  ~RawConnection() { sqlite3_close_v2(db_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  sqlite3* Get() const { return db_; }

  // Runs every statement of the text; returns the SQLite result.
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  void MustExec(const std::string& sql) {
    ASSERT_EQ(SQLITE_OK, Exec(sql)) << sql << ": " << sqlite3_errmsg(db_);
  }

  // The first column of every row as text ("" for NULL).
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    return values;
  }

  std::string Value(const std::string& sql) {
    std::vector<std::string> values = Column(sql);
    return values.empty() ? std::string("<no row>") : values.front();
  }

  long long Count(const std::string& table) {
    return std::stoll(Value("SELECT COUNT(*) FROM " + table));
  }

 private:
  sqlite3* db_ = nullptr;
};

// Records the text of every statement that starts on a connection.
class StatementTrace {
 public:
  explicit StatementTrace(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::OnTrace, this);
  }
  ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;

  int CountStartingWith(const std::string& prefix) const {
    int count = 0;
    for (const std::string& text : statements_) {
      count += text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    }
    return count;
  }
  const std::vector<std::string>& Statements() const { return statements_; }

 private:
  static int OnTrace(unsigned, void* context, void*, void* text) {
    static_cast<StatementTrace*>(context)->statements_.emplace_back(static_cast<const char*>(text));
    return 0;
  }

  sqlite3* db_;
  std::vector<std::string> statements_;
};

// Number of prepared statements currently alive on the connection.
inline int LiveStatements(sqlite3* db) {
  int count = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr;
       s = sqlite3_next_stmt(db, s)) {
    ++count;
  }
  return count;
}

// A fixture owning a temporary folder with one database file in it.
template <class Database>
class DatabaseFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.Sub("test.db"); }
  std::unique_ptr<Database> Open() const {
    return std::make_unique<Database>(ZEV::UTF8ToWide(Path()));
  }

  TempDir dir_;
};

inline std::string Narrow(const std::wstring& text) { return ZEV::WideToUTF8(text); }

}  // namespace ZEVTest
