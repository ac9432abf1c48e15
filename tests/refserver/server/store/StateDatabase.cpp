/*
 * Keeps the server's model in one SQLite file and writes only the records that a change touched.
 * The constructor opens the file and creates its tables or converts an older index file; Load then
 * fills a model, and each Save compares the model with what was last written and puts the
 * differences into one transaction. Load and Save share headers_ and savedNextWorkspace_, which
 * mirror what the file holds. All SQL with values goes through Statement, which borrows cached
 * statements from Prepare. MarkSaved must follow a successful Save, since Save reads the trackers
 * that it clears.
 */
#include "store/StateDatabase.h"

#include <filesystem>
#include <stdexcept>

#include "core/Log.h"
#include "core/SyncFolder.h"
#include "core/TextRules.h"
#include "store/StateFile.h"

namespace ZEVRef {
namespace fs = std::filesystem;
namespace {

// Kept in SQLite's user_version, which is 0 in a new database. That makes 0 mean "no tables yet",
// so this number must not be 0.
constexpr int kFormatVersion = 1;
constexpr const char* kIndexName = "/index.xml";
// Added to the whole name, so index.xml becomes index.xml.migrated and the next start no longer
// finds an index.
constexpr const char* kMigratedSuffix = ".migrated";

// Run only for a database of version 0, so an edit here does not reach existing files. A column
// that is added or moved must also be followed in the matching SELECT of Load and in its Write
// method, because values are bound and read by position. The position column of participants keeps
// the order of an item's list.
const char* const kSchema[] = {
    "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "CREATE TABLE users(key TEXT PRIMARY KEY, email TEXT NOT NULL, name TEXT NOT NULL,"
    " account_id TEXT NOT NULL, workspace_id TEXT NOT NULL, password_hash TEXT NOT NULL,"
    " saml_hash TEXT NOT NULL, upgradable INTEGER NOT NULL, has_policies INTEGER NOT NULL)",
    "CREATE TABLE workspaces(id TEXT PRIMARY KEY, owner TEXT NOT NULL,"
    " revision INTEGER NOT NULL, oldest INTEGER NOT NULL)",
    "CREATE TABLE items(workspace TEXT NOT NULL, id TEXT NOT NULL, folder INTEGER NOT NULL,"
    " name TEXT NOT NULL, parent TEXT NOT NULL, revision INTEGER NOT NULL,"
    " changed_at INTEGER NOT NULL, deleted INTEGER NOT NULL, created_on INTEGER NOT NULL,"
    " updated_on INTEGER NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL, blob TEXT NOT NULL,"
    " universal_id TEXT NOT NULL, client_create_ms INTEGER NOT NULL,"
    " client_update_ms INTEGER NOT NULL, requires_login INTEGER NOT NULL,"
    " public INTEGER NOT NULL, esign INTEGER NOT NULL, PRIMARY KEY(workspace, id)) WITHOUT ROWID",
    "CREATE TABLE participants(workspace TEXT NOT NULL, item TEXT NOT NULL,"
    " position INTEGER NOT NULL, id TEXT NOT NULL, email TEXT NOT NULL,"
    " can_write INTEGER NOT NULL, status TEXT NOT NULL, message TEXT NOT NULL,"
    " PRIMARY KEY(workspace, item, position)) WITHOUT ROWID",
    "CREATE TABLE mounts(workspace TEXT NOT NULL, folder TEXT NOT NULL, owner TEXT NOT NULL,"
    " deleted INTEGER NOT NULL, PRIMARY KEY(workspace, folder)) WITHOUT ROWID",
    "CREATE TABLE foreign_changes(workspace TEXT NOT NULL, id TEXT NOT NULL,"
    " owner TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(workspace, id)) WITHOUT ROWID",
    "CREATE TABLE uploads(id TEXT PRIMARY KEY, owner TEXT NOT NULL, workspace TEXT NOT NULL,"
    " folder TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,"
    " finished INTEGER NOT NULL, last_activity INTEGER NOT NULL)",
};

// Must compare every field that WriteUser stores: Save skips an account that looks the same here,
// so a field left out could change without being written.
bool SameRecord(const UserAccount& a, const UserAccount& b) {
  return a.email == b.email && a.name == b.name && a.accountId == b.accountId &&
         a.workspaceId == b.workspaceId && a.passwordHash == b.passwordHash &&
         a.samlHash == b.samlHash && a.upgradable == b.upgradable && a.hasPolicies == b.hasPolicies;
}

// The fields the database keeps (the byte count and running POSTs are not kept).
bool SameRecord(const UploadBatch& a, const UploadBatch& b) {
  return a.id == b.id && a.ownerEmail == b.ownerEmail && a.workspaceId == b.workspaceId &&
         a.folderId == b.folderId && a.name == b.name && a.declaredSize == b.declaredSize &&
         a.finished == b.finished && a.lastActivity == b.lastActivity;
}

// Whether a noted record differs from what the database holds of it. Accounts and batches are
// noted on every lookup that could change them, so most noted ones did not change.
template <class Record>
bool Differs(const std::map<std::string, Record>& records, const std::string& key,
             const std::optional<Record>& saved) {
  // With the record or the saved value absent, only the two being absent together means no
  // difference. New now and not saved: write it. Saved and gone now: delete it. Made and removed
  // again before the save: both absent, nothing to do.
  const auto it = records.find(key);
  if (it == records.end() || !saved) {
    return (it == records.end()) != !saved;
  }
  return !SameRecord(it->second, *saved);
}

}  // namespace

// One use of a cached statement: binds from the first parameter on, steps, and resets on the way
// out so that the statement is ready (and holds no lock) for the next use.
class StateDatabase::Statement {
 public:
  // Borrows the statement; the cache in StateDatabase keeps it. Two live objects for the same SQL
  // would share one cursor and one set of bindings.
  Statement(const StateDatabase& owner, sqlite3_stmt* statement)
      : owner_(owner), statement_(statement) {}
  // In a chain such as Statement(...).Text(key).Run() this runs at the semicolon, so the statement
  // is reset before the next SQL, including the COMMIT. Bindings are cleared so that no value
  // carries over to the next use.
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Every text goes through here: the database never holds a text the server would refuse.
  Statement& Text(const std::string& text) {
    if (!TextRules::IsStorable(text)) {
      throw std::runtime_error("refusing to store an unreadable text in " + owner_.path_);
    }
    // SQLite numbers parameters from 1, hence the increment before use. SQLITE_TRANSIENT makes
    // SQLite copy the text, so the string need not live until Step. The length is passed along, so
    // the text is not cut at a zero byte.
    Check(sqlite3_bind_text(statement_, ++index_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // Unsigned numbers keep their bits in SQLite's signed integers.
  Statement& Number(std::uint64_t value) {
    // The largest 64-bit value is stored as -1, and NextNumber casts it back to the same number.
    // SQL that sorted or compared such a column would see the negative value.
    Check(sqlite3_bind_int64(statement_, ++index_, static_cast<sqlite3_int64>(value)));
    return *this;
  }
  Statement& Signed(std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, ++index_, value));
    return *this;
  }
  Statement& Flag(bool value) { return Number(value ? 1 : 0); }

  // True while there is a row.
  bool Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      // Each row is read from its first column again.
      column_ = 0;
      return true;
    }
    if (result != SQLITE_DONE) {
      owner_.Fail("cannot use");
    }
    return false;
  }
  // For SQL whose rows nobody needs; stepping on until there are no more makes sure that the
  // statement has run to its end.
  void Run() {
    while (Step()) {
    }
  }

  // Each Next call moves on by one column, so calls must follow the column order of the SELECT. A
  // NULL column reads as an empty text.
  std::string NextText() {
    const int column = column_++;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length is asked for after sqlite3_column_text, which may convert the value; asked
    // before, it could be that of another form.
    return text == nullptr
               ? std::string()
               : std::string(text,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  std::uint64_t NextNumber() {
    return static_cast<std::uint64_t>(sqlite3_column_int64(statement_, column_++));
  }
  std::int64_t NextSigned() { return sqlite3_column_int64(statement_, column_++); }
  bool NextFlag() { return sqlite3_column_int64(statement_, column_++) != 0; }

 private:
  void Check(int result) const {
    if (result != SQLITE_OK) {
      owner_.Fail("cannot use");
    }
  }

  const StateDatabase& owner_;
  sqlite3_stmt* statement_;
  // Number of the parameter bound last; 0 before the first.
  int index_ = 0;
  // The next column to read, counted from 0.
  int column_ = 0;
};

// Settles which of four states the folder is in: no tables and no index gives an empty database,
// no tables and an index is converted, a database alone is used as it is, and both together are
// accepted only when the database was made from an index. Every other case throws, so an object
// that exists has tables of the known format.
StateDatabase::StateDatabase(const std::string& dataDir)
    : dataDir_(dataDir), path_(dataDir + "/state.db") {
  const std::string indexPath = dataDir_ + kIndexName;
  fs::create_directories(dataDir_);
  Open();
  int version = 0;
  {
    // The inner block ends the query before the tables are created, so no read is still open at
    // the COMMIT.
    Statement query(*this, Prepare("PRAGMA user_version"));
    if (query.Step()) {
      version = static_cast<int>(query.NextSigned());
    }
  }
  std::error_code error;
  const bool hasIndex = fs::exists(indexPath, error);
  if (version == 0) {
    if (hasIndex) {
      Migrate(indexPath);
    } else {
      // The tables and the version number appear together or not at all. A start that is cut off
      // here finds version 0 again and repeats the step.
      Exec("BEGIN IMMEDIATE");
      CreateSchema();
      Exec("COMMIT");
    }
    return;
  }
  if (version != kFormatVersion) {
    throw std::runtime_error("unknown format version " + std::to_string(version) + " of " + path_);
  }
  if (hasIndex) {
    bool migrated = false;
    {
      Statement query(*this, Prepare("SELECT value FROM settings WHERE key = 'migratedIndex'"));
      // The row is written by Migrate only, in the transaction that also stores the converted
      // records, so its presence proves that the index was taken over completely.
      migrated = query.Step() && query.NextFlag();
    }
    if (!migrated) {
      throw std::runtime_error("the data folder " + dataDir_ + " holds both " + path_ + " and " +
                               indexPath + ", which it did not come from; move one of them away");
    }
    // A conversion that stopped after writing the database: finish it.
    fs::rename(indexPath, indexPath + kMigratedSuffix);
    SyncFolder(dataDir_);
  }
}

void StateDatabase::Open() {
  // With NOMUTEX SQLite does not guard the connection itself, so two threads must not use this
  // object at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Fail("cannot open");
  }
  sqlite3_extended_result_codes(db_, 1);
  // One server per folder holds the database for as long as it runs; no shared-memory file is
  // needed then. A commit reaches the write-ahead log before the change is answered, which a
  // killed server keeps; the log is flushed at checkpoints only, so a power cut may lose the
  // last answered changes (never half of one, never contents a kept row names), as a service
  // that acknowledges before its replicas flush would.
  Exec("PRAGMA locking_mode = EXCLUSIVE");
  Exec("PRAGMA journal_mode = WAL");
  Exec("PRAGMA synchronous = NORMAL");
  // An empty transaction takes the lock now. In exclusive locking mode it is kept after the
  // COMMIT, so a second server fails while it starts and not at its first change.
  Exec("BEGIN EXCLUSIVE");
  Exec("COMMIT");
  Statement check(*this, Prepare("PRAGMA quick_check"));
  // The check answers with the single row "ok" or with rows that describe problems; the first row
  // is enough to tell and goes into the message.
  if (check.Step()) {
    const std::string verdict = check.NextText();
    if (verdict != "ok") {
      throw std::runtime_error("the data folder's database " + path_ + " is damaged (" + verdict +
                               "); restore it from a copy or move it away");
    }
  }
}

// REQUIRES: a transaction begun by the caller, which makes the tables and the version one step.
void StateDatabase::CreateSchema() {
  for (const char* sql : kSchema) {
    Exec(sql);
  }
  Exec(("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str());
}

// Reads the old index into a separate model and writes all of it in one transaction. On failure
// the index keeps its name and the version stays 0, so the next start tries again.
void StateDatabase::Migrate(const std::string& indexPath) {
  ServerModel legacy;
  StateFile(dataDir_).Load(legacy);  // throws for an unreadable index, before anything changes
  Exec("BEGIN IMMEDIATE");
  try {
    CreateSchema();
    WriteAll(legacy);
    Statement(*this, Prepare("INSERT INTO settings(key, value) VALUES('migratedIndex', 1)")).Run();
    Exec("COMMIT");
  } catch (...) {
    // Called directly and not through Exec, which would throw on failure and replace the error
    // being passed on.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Only after the COMMIT: renamed earlier, a stop in between would leave neither an index nor a
  // filled database. A stop after the COMMIT leaves both, and the constructor then does this
  // rename.
  fs::rename(indexPath, indexPath + kMigratedSuffix);
  SyncFolder(dataDir_);
  LogLine("converted " + indexPath + " into " + path_);
}

// For SQL without values and without rows to read; a failure throws through Fail.
void StateDatabase::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail("cannot use");
  }
}

// Compiles an SQL text on its first use and returns the same statement from then on. The cache
// owns it, so callers must not finalize it.
sqlite3_stmt* StateDatabase::Prepare(const char* sql) {
  ZEV::SQLiteStatementHandle& cached = statements_[sql];
  if (static_cast<sqlite3_stmt*>(cached) == nullptr &&
      sqlite3_prepare_v2(db_, sql, -1, &cached, nullptr) != SQLITE_OK) {
    Fail("cannot use");
  }
  return cached;
}

// Always throws. It reads the connection's last error, so it must be called before another SQLite
// call replaces that.
void StateDatabase::Fail(const std::string& what) const {
  const int code = sqlite3_extended_errcode(db_);
  std::string reason = db_ == nullptr ? "out of memory" : sqlite3_errmsg(db_);
  // Extended codes carry the basic code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
  // SQLITE_BUSY. Without the mask only the plain code would match.
  if ((code & 0xff) == SQLITE_BUSY) {
    reason += "; another server uses this data folder";
  } else if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) {
    reason += "; the data folder's database is damaged: restore it from a copy or move it away";
  }
  throw std::runtime_error(what + " " + path_ + ": " + reason);
}

// Fills the model table by table and returns false, leaving it untouched, when nothing was ever
// saved. Items, mounts and foreign changes are gathered per workspace first, because a workspace
// is restored from all its rows in one call.
bool StateDatabase::Load(ServerModel& model) {
  {
    Statement query(*this, Prepare("SELECT value FROM settings WHERE key = 'nextWorkspace'"));
    // A new database has tables but not this row; WriteAll and Save are what write it.
    if (!query.Step()) {
      return false;
    }
    // The copy is what Save compares with, so an unchanged number is not written again.
    model.nextWorkspaceNumber = savedNextWorkspace_ = query.NextNumber();
  }
  {
    Statement query(*this, Prepare("SELECT email, name, account_id, workspace_id, password_hash,"
                                   " saml_hash, upgradable, has_policies FROM users"));
    while (query.Step()) {
      UserAccount account;
      account.email = query.NextText();
      account.name = query.NextText();
      account.accountId = query.NextText();
      account.workspaceId = query.NextText();
      account.passwordHash = query.NextText();
      account.samlHash = query.NextText();
      account.upgradable = query.NextFlag();
      account.hasPolicies = query.NextFlag();
      model.users.Add(account);
    }
  }
  std::map<std::string, std::vector<Item>> items;
  {
    Statement query(*this, Prepare("SELECT workspace, id, folder, name, parent, revision,"
                                   " changed_at, deleted, created_on, updated_on, size, md5, blob,"
                                   " universal_id, client_create_ms, client_update_ms,"
                                   " requires_login, public, esign FROM items"));
    // Read in full before the items, so that each item finds its list with one lookup and needs no
    // query of its own. The ORDER BY on position gives each list back in the order in which it was
    // stored.
    std::map<std::pair<std::string, std::string>, std::vector<Participant>> participants;
    {
      Statement people(*this,
                       Prepare("SELECT workspace, item, id, email, can_write, status,"
                               " message FROM participants ORDER BY workspace, item, position"));
      while (people.Step()) {
        const std::string workspace = people.NextText();
        const std::string item = people.NextText();
        Participant participant;
        participant.id = people.NextText();
        participant.email = people.NextText();
        participant.canWrite = people.NextFlag();
        participant.status = people.NextText();
        participant.message = people.NextText();
        participants[{workspace, item}].push_back(participant);
      }
    }
    while (query.Step()) {
      const std::string workspace = query.NextText();
      Item item;
      item.id = query.NextText();
      item.isFolder = query.NextFlag();
      item.name = query.NextText();
      item.parentId = query.NextText();
      item.revision = query.NextNumber();
      item.changedAt = query.NextNumber();
      item.deleted = query.NextFlag();
      item.createdOn = query.NextSigned();
      item.updatedOn = query.NextSigned();
      item.size = query.NextNumber();
      item.md5 = query.NextText();
      item.blobId = query.NextText();
      item.universalId = query.NextText();
      item.clientCreateMs = query.NextNumber();
      item.clientUpdateMs = query.NextNumber();
      item.requiresLogin = query.NextFlag();
      item.isPublic = query.NextFlag();
      item.esign = query.NextFlag();
      const auto people = participants.find({workspace, item.id});
      if (people != participants.end()) {
        // Each item occurs once in the table, so its list can be moved out.
        item.participants = std::move(people->second);
      }
      items[workspace].push_back(std::move(item));
    }
  }
  std::map<std::string, std::vector<Mount>> mounts;
  {
    Statement query(*this, Prepare("SELECT workspace, folder, owner, deleted FROM mounts"));
    while (query.Step()) {
      const std::string workspace = query.NextText();
      Mount mount;
      mount.folderId = query.NextText();
      mount.ownerWorkspaceId = query.NextText();
      mount.deleted = query.NextFlag();
      mounts[workspace].push_back(mount);
    }
  }
  std::map<std::string, std::map<std::string, ForeignChange>> foreign;
  {
    Statement query(*this, Prepare("SELECT workspace, id, owner, revision FROM foreign_changes"));
    while (query.Step()) {
      const std::string workspace = query.NextText();
      const std::string id = query.NextText();
      // Creates the entry, which the next two reads fill; they must stay in this order, that of
      // the columns.
      ForeignChange& change = foreign[workspace][id];
      change.ownerWorkspaceId = query.NextText();
      change.revision = query.NextNumber();
    }
  }
  {
    Statement query(*this, Prepare("SELECT id, owner, revision, oldest FROM workspaces"));
    while (query.Step()) {
      const std::string id = query.NextText();
      const std::string owner = query.NextText();
      const std::uint64_t revision = query.NextNumber();
      const std::uint64_t oldest = query.NextNumber();
      Workspace workspace(id, owner);
      // Indexing makes an empty list for a workspace without rows of a kind. Rows that name a
      // workspace missing from this table stay behind in the maps and do not reach the model.
      workspace.Restore(revision, oldest, std::move(items[id]), std::move(mounts[id]),
                        std::move(foreign[id]));
      model.workspaces[id] = std::move(workspace);
      // Remembers the pair that is on disk, so that Save writes this row only when one of the two
      // numbers moves.
      headers_[id] = {revision, oldest};
    }
  }
  {
    Statement query(*this, Prepare("SELECT id, owner, workspace, folder, name, size, finished,"
                                   " last_activity FROM uploads"));
    while (query.Step()) {
      UploadBatch batch;
      batch.id = query.NextText();
      batch.ownerEmail = query.NextText();
      batch.workspaceId = query.NextText();
      batch.folderId = query.NextText();
      batch.name = query.NextText();
      batch.declaredSize = query.NextNumber();
      batch.finished = query.NextFlag();
      batch.lastActivity = query.NextSigned();
      model.uploads.Create(batch);
    }
  }
  // Clears whatever filling the model left in the trackers, so the next Save does not write loaded
  // records back.
  MarkSaved(model);
  return true;
}

// Walks the trackers and writes what differs, all in one transaction. On failure it rolls back,
// leaves its own notes as they were and throws, so they still describe the file and the caller can
// put the model back. It does not clear the trackers; the caller does that with MarkSaved.
void StateDatabase::Save(const ServerModel& model) {
  // A change that altered nothing the database keeps costs no transaction (and no flush).
  bool started = false;
  // Called before each write, and begins the transaction at the first one only.
  auto start = [&] {
    if (!started) {
      Exec("BEGIN IMMEDIATE");
      started = true;
    }
  };
  // Collected apart and copied into headers_ after the COMMIT. Written there directly, a rolled
  // back header would count as saved and be skipped by the next Save.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> headers;
  try {
    if (model.nextWorkspaceNumber != savedNextWorkspace_) {
      start();
      WriteNextWorkspace(model.nextWorkspaceNumber);
    }
    for (const auto& entry : model.users.Changes().Unsaved()) {
      if (Differs(model.users.All(), entry.first, entry.second)) {
        start();
        // Looked up anew, since the tracker holds the earlier record and not the present one. An
        // account that is gone is passed as null, which deletes its row.
        const auto it = model.users.All().find(entry.first);
        WriteUser(entry.first, it == model.users.All().end() ? nullptr : &it->second);
      }
    }
    for (const auto& entry : model.workspaces) {
      const Workspace& workspace = entry.second;
      const auto saved = headers_.find(workspace.Id());
      // A workspace without a noted header is new. For a known one, saved {7, 1} and present {8,
      // 1} differ and the row is written; equal pairs write nothing.
      if (saved == headers_.end() ||
          saved->second != std::make_pair(workspace.Revision(), workspace.OldestRevision())) {
        start();
        WriteWorkspaceHeader(workspace);
        headers[workspace.Id()] = {workspace.Revision(), workspace.OldestRevision()};
      }
      for (const auto& item : workspace.UnsavedItems()) {
        start();
        // The last argument tells whether the item had participants before the change, and so
        // whether old rows must go. A new item has no earlier record and gives false.
        WriteItem(workspace.Id(), item.first, workspace.FindAny(item.first),
                  item.second && !item.second->participants.empty());
      }
      for (const auto& mount : workspace.UnsavedMounts()) {
        start();
        const auto it = workspace.Mounts().find(mount.first);
        WriteMount(workspace.Id(), mount.first,
                   it == workspace.Mounts().end() ? nullptr : &it->second);
      }
      for (const auto& change : workspace.UnsavedForeignChanges()) {
        start();
        const auto it = workspace.ForeignChanges().find(change.first);
        WriteForeign(workspace.Id(), change.first,
                     it == workspace.ForeignChanges().end() ? nullptr : &it->second);
      }
    }
    for (const auto& entry : model.uploads.Changes().Unsaved()) {
      // A batch that was looked up but kept its stored fields, for instance when only its byte
      // count grew, is skipped here.
      if (Differs(model.uploads.All(), entry.first, entry.second)) {
        start();
        WriteUpload(entry.first, model.uploads.Find(entry.first));
      }
    }
    // Nothing was begun when no record differed, and a COMMIT without a transaction would fail.
    if (started) {
      Exec("COMMIT");
    }
  } catch (...) {
    // After some failures (a full disk) SQLite has ended the transaction itself.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Reached only after the COMMIT or when nothing was written, so the notes match the file.
  for (auto& header : headers) {
    headers_[header.first] = header.second;
  }
  savedNextWorkspace_ = model.nextWorkspaceNumber;
}

// Makes the present state of the model the one that later changes are compared with. Calling it
// before Save would make Save miss the change.
void StateDatabase::MarkSaved(ServerModel& model) {
  model.users.Changes().Saved();
  model.uploads.Changes().Saved();
  for (auto& entry : model.workspaces) {
    entry.second.ChangesSaved();
  }
}

// Writes a whole model without looking at trackers. REQUIRES: a transaction and newly created
// tables, since it deletes no rows that the model lacks.
void StateDatabase::WriteAll(const ServerModel& model) {
  WriteNextWorkspace(model.nextWorkspaceNumber);
  for (const auto& entry : model.users.All()) {
    WriteUser(entry.first, &entry.second);
  }
  for (const auto& entry : model.workspaces) {
    const Workspace& workspace = entry.second;
    WriteWorkspaceHeader(workspace);
    for (const auto& item : workspace.Items()) {
      // False because the tables are new and hold no participants to delete.
      WriteItem(workspace.Id(), item.first, &item.second, false);
    }
    for (const auto& mount : workspace.Mounts()) {
      WriteMount(workspace.Id(), mount.first, &mount.second);
    }
    for (const auto& change : workspace.ForeignChanges()) {
      WriteForeign(workspace.Id(), change.first, &change.second);
    }
  }
  for (const auto& entry : model.uploads.All()) {
    WriteUpload(entry.first, &entry.second);
  }
}

void StateDatabase::WriteNextWorkspace(std::uint64_t next) {
  // The key is the primary key, so REPLACE keeps a single row for the counter.
  Statement(*this,
            Prepare("INSERT OR REPLACE INTO settings(key, value) VALUES('nextWorkspace', ?)"))
      .Number(next)
      .Run();
}

// A null account deletes the row, as null does in the other Write methods for single records. The
// key is the one of the model's map and is stored beside the email, so a row is found by the key
// it had there.
void StateDatabase::WriteUser(const std::string& key, const UserAccount* account) {
  if (account == nullptr) {
    Statement(*this, Prepare("DELETE FROM users WHERE key = ?")).Text(key).Run();
    return;
  }
  Statement(*this, Prepare("INSERT OR REPLACE INTO users(key, email, name, account_id,"
                           " workspace_id, password_hash, saml_hash, upgradable, has_policies)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"))
      .Text(key)
      .Text(account->email)
      .Text(account->name)
      .Text(account->accountId)
      .Text(account->workspaceId)
      .Text(account->passwordHash)
      .Text(account->samlHash)
      .Flag(account->upgradable)
      .Flag(account->hasPolicies)
      .Run();
}

// The values must stay in the order of the placeholders. The two revision numbers are the pair
// that Save notes in headers_.
void StateDatabase::WriteWorkspaceHeader(const Workspace& workspace) {
  Statement(*this, Prepare("INSERT OR REPLACE INTO workspaces(id, owner, revision, oldest)"
                           " VALUES(?, ?, ?, ?)"))
      .Text(workspace.Id())
      .Text(workspace.OwnerEmail())
      .Number(workspace.Revision())
      .Number(workspace.OldestRevision())
      .Run();
}

// Stores an item and its participants as they are now. An item that the model still holds as
// deleted keeps its row with the flag set; only a null item removes the row.
void StateDatabase::WriteItem(const std::string& workspaceId, const std::string& id,
                              const Item* item, bool hadParticipants) {
  // Old participants go first. The list is inserted anew from position 0, so a leftover row would
  // clash with the primary key, and after a change from three people to one the rows 1 and 2 would
  // remain.
  if (item == nullptr || hadParticipants) {
    Statement(*this, Prepare("DELETE FROM participants WHERE workspace = ? AND item = ?"))
        .Text(workspaceId)
        .Text(id)
        .Run();
  }
  if (item == nullptr) {
    Statement(*this, Prepare("DELETE FROM items WHERE workspace = ? AND id = ?"))
        .Text(workspaceId)
        .Text(id)
        .Run();
    return;
  }
  Statement(*this, Prepare("INSERT OR REPLACE INTO items(workspace, id, folder, name, parent,"
                           " revision, changed_at, deleted, created_on, updated_on, size, md5,"
                           " blob, universal_id, client_create_ms, client_update_ms,"
                           " requires_login, public, esign)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
      .Text(workspaceId)
      .Text(item->id)
      .Flag(item->isFolder)
      .Text(item->name)
      .Text(item->parentId)
      .Number(item->revision)
      .Number(item->changedAt)
      .Flag(item->deleted)
      .Signed(item->createdOn)
      .Signed(item->updatedOn)
      .Number(item->size)
      .Text(item->md5)
      .Text(item->blobId)
      .Text(item->universalId)
      .Number(item->clientCreateMs)
      .Number(item->clientUpdateMs)
      .Flag(item->requiresLogin)
      .Flag(item->isPublic)
      .Flag(item->esign)
      .Run();
  // Counts from 0 in list order; Load sorts by it.
  std::uint64_t position = 0;
  for (const Participant& participant : item->participants) {
    // A plain INSERT, so a row that should have been deleted shows up as an error and is not
    // silently overwritten.
    Statement(*this, Prepare("INSERT INTO participants(workspace, item, position, id, email,"
                             " can_write, status, message) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"))
        .Text(workspaceId)
        .Text(item->id)
        .Number(position++)
        .Text(participant.id)
        .Text(participant.email)
        .Flag(participant.canWrite)
        .Text(participant.status)
        .Text(participant.message)
        .Run();
  }
}

// Stores one mount under its workspace and folder, the primary key, so writing it again replaces
// the row. A mount marked deleted is still a row; null removes it.
void StateDatabase::WriteMount(const std::string& workspaceId, const std::string& folderId,
                               const Mount* mount) {
  if (mount == nullptr) {
    Statement(*this, Prepare("DELETE FROM mounts WHERE workspace = ? AND folder = ?"))
        .Text(workspaceId)
        .Text(folderId)
        .Run();
    return;
  }
  Statement(*this, Prepare("INSERT OR REPLACE INTO mounts(workspace, folder, owner, deleted)"
                           " VALUES(?, ?, ?, ?)"))
      .Text(workspaceId)
      .Text(folderId)
      .Text(mount->ownerWorkspaceId)
      .Flag(mount->deleted)
      .Run();
}

// Keeps one row for each id in a workspace: a later change to the same id replaces the owner and
// the revision.
void StateDatabase::WriteForeign(const std::string& workspaceId, const std::string& id,
                                 const ForeignChange* change) {
  if (change == nullptr) {
    Statement(*this, Prepare("DELETE FROM foreign_changes WHERE workspace = ? AND id = ?"))
        .Text(workspaceId)
        .Text(id)
        .Run();
    return;
  }
  Statement(*this, Prepare("INSERT OR REPLACE INTO foreign_changes(workspace, id, owner, revision)"
                           " VALUES(?, ?, ?, ?)"))
      .Text(workspaceId)
      .Text(id)
      .Text(change->ownerWorkspaceId)
      .Number(change->revision)
      .Run();
}

// Stores what is needed to go on with an upload after a restart. The number of bytes received is
// left out, because ServerState::Load takes it from the part itself.
void StateDatabase::WriteUpload(const std::string& id, const UploadBatch* batch) {
  if (batch == nullptr) {
    Statement(*this, Prepare("DELETE FROM uploads WHERE id = ?")).Text(id).Run();
    return;
  }
  Statement(*this, Prepare("INSERT OR REPLACE INTO uploads(id, owner, workspace, folder, name,"
                           " size, finished, last_activity) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"))
      .Text(batch->id)
      .Text(batch->ownerEmail)
      .Text(batch->workspaceId)
      .Text(batch->folderId)
      .Text(batch->name)
      .Number(batch->declaredSize)
      .Flag(batch->finished)
      .Signed(batch->lastActivity)
      .Run();
}

}  // namespace ZEVRef
