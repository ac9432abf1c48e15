/*
 * Lends out one prepared statement at a time for binding, stepping and reading columns. The handle
 * shares ownership of the statement and marks it inUse from construction until Release, which
 * readies it for the next user.
 */
#include "localdb/SQLiteStatement.h"

#include "foundation/TextUtils.h"

namespace ZEV {

// SQLite numbers placeholders from 1. With two placeholders and three values, the third bind fails
// with SQLITE_RANGE; with too few values, the rest read as NULL.
int BindSQLValues(sqlite3_stmt* statement, const SQLValues& values) {
  int index = 1;
  for (const SQLValue& value : values) {
    int result = SQLITE_OK;
    if (const std::wstring* text = std::get_if<std::wstring>(&value)) {
      const std::string utf8 = WideToUTF8(*text);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed before the statement
      // is stepped.
      result = sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT);
    } else {
      result = sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value));
    }
    if (result != SQLITE_OK) {
      return result;
    }
    ++index;
  }
  return SQLITE_OK;
}

SQLiteStatement::SQLiteStatement(std::shared_ptr<detail::PreparedStatement> prepared)
    : prepared_(std::move(prepared)) {
  if (prepared_) {
    prepared_->inUse = true;
  }
}

SQLiteStatement::~SQLiteStatement() { Release(); }

// The inUse flag stays set as the use passes on; the emptied source releases nothing when
// destroyed.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : prepared_(std::move(other.prepared_)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
  if (this != &other) {
    Release();
    prepared_ = std::move(other.prepared_);
  }
  return *this;
}

void SQLiteStatement::Release() {
  if (!prepared_) {
    return;
  }
  if (prepared_->statement != nullptr) {
    // The result is ignored because reset only repeats an error that the last Step already
    // returned.
    sqlite3_reset(prepared_->statement);
    sqlite3_clear_bindings(prepared_->statement);
  }
  // Cleared before letting go, since another owner may keep the statement alive for reuse.
  prepared_->inUse = false;
  prepared_.reset();
}

int SQLiteStatement::Bind(const SQLValues& values) { return BindSQLValues(Get(), values); }

int SQLiteStatement::Step() { return sqlite3_step(Get()); }

bool SQLiteStatement::IsNull(int column) const {
  return sqlite3_column_type(Get(), column) == SQLITE_NULL;
}

std::wstring SQLiteStatement::ColumnText(int column) const {
  // The decoding ends at the first zero byte, so the text's length is that of
  // the C string: no sqlite3_column_bytes, which would lock the connection's
  // mutex a second time for every text of every row.
  const unsigned char* text = sqlite3_column_text(Get(), column);
  return text == nullptr ? std::wstring() : UTF8ToWide(reinterpret_cast<const char*>(text));
}

std::string_view SQLiteStatement::ColumnBytes(int column) const {
  const unsigned char* text = sqlite3_column_text(Get(), column);
  if (text == nullptr) {
    return std::string_view();
  }
  // Asked for after the text, whose conversion may change the length. It counts bytes past an
  // embedded zero: for a, zero, b this view has 3 bytes, while ColumnText stops after 1.
  const int length = sqlite3_column_bytes(Get(), column);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

std::int64_t SQLiteStatement::ColumnInt64(int column) const {
  return sqlite3_column_int64(Get(), column);
}

// Reinterprets the signed 64-bit value, so a stored -1 reads as 18446744073709551615.
std::uint64_t SQLiteStatement::ColumnUnsigned(int column) const {
  return static_cast<std::uint64_t>(sqlite3_column_int64(Get(), column));
}

// Keeps the low 32 bits only: 4294967297 reads as 1.
int SQLiteStatement::ColumnInt(int column) const { return sqlite3_column_int(Get(), column); }

}  // namespace ZEV
