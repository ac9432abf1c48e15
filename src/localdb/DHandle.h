#pragma once

#include <sqlite3.h>

namespace ZEV {

struct SqliteDatabaseFreeStrategy {
  // sqlite3_close_v2 so that a statement still alive somewhere cannot leave the
  // connection open behind a null handle; SQLite closes it once that statement
  // is finalised.
  static int Free(sqlite3*& connection) {
    if (connection == nullptr) {
      return 0;
    }
    int result = sqlite3_close_v2(connection);
    connection = nullptr;
    return result;
  }
};

struct SqlitePreparedStatementFreeStrategy {
  static int Free(sqlite3_stmt*& statement) {
    if (statement != nullptr) {
      sqlite3_finalize(statement);
      statement = nullptr;
    }
    return 0;
  }
};

// Owns one raw SQLite handle and frees it with its strategy on every path out
// of the owning scope.
template <class T, class FreeStrategy>
class DHandle {
 public:
  DHandle() = default;
  ~DHandle() { Free(); }
  DHandle(const DHandle&) = delete;
  DHandle& operator=(const DHandle&) = delete;

  operator T() const { return handle_; }
  // For sqlite3_open and sqlite3_prepare_v2 to write a new handle into; use on
  // a null handle only (a held one is not released first).
  T* operator&() { return &handle_; }

  int Free() {
    if (handle_ == nullptr) {
      return 0;
    }
    return FreeStrategy::Free(handle_);
  }

 private:
  T handle_ = nullptr;
};

using SQLiteConnectionHandle = DHandle<sqlite3*, SqliteDatabaseFreeStrategy>;
using SQLiteStatementHandle = DHandle<sqlite3_stmt*, SqlitePreparedStatementFreeStrategy>;

}  // namespace ZEV
