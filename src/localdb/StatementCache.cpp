/*
 * Hands out prepared statements by SQL text, reusing the cached one while it is idle and compiling
 * another otherwise.
 */
#include "localdb/StatementCache.h"

#include "foundation/TextUtils.h"

namespace ZEV {

int StatementCache::Prepare(sqlite3* connection, std::wstring_view sql, SQLiteStatement& out) {
  auto found = statements_.find(sql);
  if (found != statements_.end() && !found->second->inUse) {
    out = SQLiteStatement(found->second);
    return SQLITE_OK;
  }
  sqlite3_stmt* raw = nullptr;
  const std::string utf8 = WideToUTF8(std::wstring(sql));
  const int result = sqlite3_prepare_v2(connection, utf8.c_str(), -1, &raw, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(raw);
    return result;
  }
  auto prepared = std::make_shared<detail::PreparedStatement>(raw);
  // When the cached statement is busy, its entry stays and this second copy is left out of the
  // map. Text holding no SQL, such as a lone comment, prepares successfully to null and is not
  // cached either.
  if (found == statements_.end() && raw != nullptr) {
    statements_.emplace(std::wstring(sql), prepared);
  }
  out = SQLiteStatement(std::move(prepared));
  return SQLITE_OK;
}

void StatementCache::Clear() { statements_.clear(); }

}  // namespace ZEV
