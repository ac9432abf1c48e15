#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "localdb/DHandle.h"
#include "model/ServerModel.h"

namespace ZEVRef {

// The data folder's record of accounts, workspace trees with their tombstones and revisions, and
// open upload slots: an SQLite database ("state.db") changed row by row. Each Save is one
// transaction, flushed to disk before it returns, so an answer never reports a change that a
// crash could take back, and a crash never leaves half a change.
// The database is opened exclusively: a second server on the same folder is refused.
// Not thread-safe: the server state's lock guards every call.
class StateDatabase {
 public:
  // Opens the database of a data folder, creating it when missing. A folder that still holds the
  // older whole-file index ("index.xml") and no database is converted once: the index is read,
  // its content written to a new database, and the index renamed "index.xml.migrated".
  // Throws std::runtime_error with the file and the reason for a database or index that cannot be
  // read, that another server holds, or for a folder that holds both an index and a database it
  // did not come from.
  explicit StateDatabase(const std::string& dataDir);

  // Fills an empty model; false when the folder holds no state yet.
  bool Load(ServerModel& model);
  // Writes what changed since the last Save (as the model's change trackers report it) in one
  // transaction; on failure nothing of it is kept and std::runtime_error is thrown. The caller
  // marks the model saved afterwards (MarkSaved).
  void Save(const ServerModel& model);
  // Whether the database holds the workspace (false: it was made after the last Save).
  bool Holds(const std::string& workspaceId) const { return headers_.count(workspaceId) != 0; }
  // The next workspace number as the database holds it.
  std::uint64_t SavedNextWorkspace() const { return savedNextWorkspace_; }

  // Clears the change trackers of the model after a Save.
  static void MarkSaved(ServerModel& model);

  const std::string& Path() const { return path_; }

 private:
  class Statement;

  void Open();
  void Migrate(const std::string& indexPath);
  void CreateSchema();
  void Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql);
  void WriteAll(const ServerModel& model);
  void WriteUser(const std::string& key, const UserAccount* account);
  void WriteWorkspaceHeader(const Workspace& workspace);
  void WriteItem(const std::string& workspaceId, const std::string& id, const Item* item,
                 bool hadParticipants);
  void WriteMount(const std::string& workspaceId, const std::string& folderId, const Mount* mount);
  void WriteForeign(const std::string& workspaceId, const std::string& id,
                    const ForeignChange* change);
  void WriteUpload(const std::string& id, const UploadBatch* batch);
  void WriteNextWorkspace(std::uint64_t next);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string dataDir_;
  std::string path_;
  ZEV::SQLiteConnectionHandle db_;
  std::map<std::string, ZEV::SQLiteStatementHandle> statements_;  // by SQL text
  // What the database holds of the workspace headers (revision, oldest revision).
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> headers_;
  std::uint64_t savedNextWorkspace_ = 0;
};

}  // namespace ZEVRef
