#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "localdb/SQLValue.h"

namespace ZEV {

namespace detail {
// One prepared statement; finalised when the last owner lets it go.
struct PreparedStatement {
  explicit PreparedStatement(sqlite3_stmt* handle) : statement(handle) {}
  ~PreparedStatement() { sqlite3_finalize(statement); }
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  sqlite3_stmt* statement;
  bool inUse = false;
};
}  // namespace detail

// Use of one prepared statement for the length of one operation. On release
// the statement is reset and its bindings cleared, so a cached statement holds
// no read lock and no values between uses. Move-only; one thread.
class SQLiteStatement {
 public:
  SQLiteStatement() = default;
  explicit SQLiteStatement(std::shared_ptr<detail::PreparedStatement> prepared);
  ~SQLiteStatement();
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // Null for a text of blanks or comments.
  sqlite3_stmt* Get() const { return prepared_ ? prepared_->statement : nullptr; }

  // Binds values to the placeholders 1..n; the SQLite result of the first
  // failing bind, else SQLITE_OK.
  int Bind(const SQLValues& values);
  int Step();

  bool IsNull(int column) const;
  // UTF-8 column as wide text; NULL reads as empty.
  std::wstring ColumnText(int column) const;
  // The column's UTF-8 bytes as SQLite holds them, valid until the next step;
  // NULL reads as empty. Compares a column without decoding it.
  std::string_view ColumnBytes(int column) const;
  std::int64_t ColumnInt64(int column) const;
  std::uint64_t ColumnUnsigned(int column) const;
  int ColumnInt(int column) const;

 private:
  void Release();

  std::shared_ptr<detail::PreparedStatement> prepared_;
};

// Binds values to an already prepared statement (placeholders 1..n).
int BindSQLValues(sqlite3_stmt* statement, const SQLValues& values);

}  // namespace ZEV
