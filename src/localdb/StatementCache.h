#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "localdb/SQLiteStatement.h"

namespace ZEV {

// The prepared statements of one connection, keyed by their text, so that a
// statement that runs for every item of a pass is prepared once. A statement
// already in use (a nested call with the same text) gets a fresh uncached
// copy. Keyed by the text as the callers hold it: a statement found needs no
// UTF-8 copy of its text, which a pass would otherwise make for every item.
// Owned by the database object of the connection; one thread.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // SQLITE_OK and the statement in out, or the prepare result.
  int Prepare(sqlite3* connection, std::wstring_view sql, SQLiteStatement& out);
  // Drops every cached statement; call before the connection closes.
  void Clear();

 private:
  std::map<std::wstring, std::shared_ptr<detail::PreparedStatement>, std::less<>> statements_;
};

}  // namespace ZEV
