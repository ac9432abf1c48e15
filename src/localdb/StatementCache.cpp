#include "localdb/StatementCache.h"

namespace ZEV {

int StatementCache::Prepare(sqlite3* connection, const std::string& sql, SQLiteStatement& out) {
  auto found = statements_.find(sql);
  if (found != statements_.end() && !found->second->inUse) {
    out = SQLiteStatement(found->second);
    return SQLITE_OK;
  }
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(connection, sql.c_str(), -1, &raw, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(raw);
    return result;
  }
  auto prepared = std::make_shared<detail::PreparedStatement>(raw);
  if (found == statements_.end() && raw != nullptr) {
    statements_.emplace(sql, prepared);
  }
  out = SQLiteStatement(std::move(prepared));
  return SQLITE_OK;
}

void StatementCache::Clear() { statements_.clear(); }

}  // namespace ZEV
