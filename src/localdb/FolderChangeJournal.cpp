/*
 * Keeps an in-memory record of which folders were written, fed by SQLite itself. Watch registers
 * an SQL function on a connection and adds temporary triggers that call it; each call ends in
 * NoteContentChange or NoteRowChange, which stamp the folder with the next value of one shared
 * counter. Readers compare those stamps with a count they took earlier. Content stamps concern
 * what lies directly in a folder, row stamps the folder's own record.
 */
#include "localdb/FolderChangeJournal.h"

#include <string>

#include "foundation/TextUtils.h"
#include "localdb/DatabaseUtils.h"

namespace ZEV {

namespace {

// The trigger texts spell these kinds as the literals 0 and 1, so the numbers must change in both
// places.
constexpr int kContent = 0;
constexpr int kRow = 1;

// zev_note_folder(kind, folderID): the triggers' way into the journal.
void NoteFolderFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // A NULL ID names no folder, as with a row that has no parent or a replaced row without one, so
  // nothing is counted.
  if (argc != 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return;
  }
  const unsigned char* text = sqlite3_value_text(argv[1]);
  if (text == nullptr) {
    return;
  }
  // The length is asked for after sqlite3_value_text, since that call may convert the value and
  // the byte count has to describe the converted UTF-8 text.
  const std::string id(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_value_bytes(argv[1])));
  FolderChangeJournal& journal = FolderChangeJournal::Instance();
  if (sqlite3_value_int(argv[0]) == kRow) {
    journal.NoteRowChange(id);
  } else {
    journal.NoteContentChange(id);
  }
  sqlite3_result_null(context);
}

// Looks in the main schema only and matches real tables, not views. A query that cannot be
// prepared answers false, the same as a missing table.
bool HasTable(sqlite3* connection, const char* table) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection,
                         "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name=?1", -1,
                         &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return false;
  }
  sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return found;
}

// A replacing insert removes the row under the same key without a delete
// trigger (recursive triggers are off on most connections), so the row it
// replaces is noted before the insert.
constexpr const char kFileTriggers[] =
    "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFileInsert BEFORE INSERT ON main.Files BEGIN "
    "SELECT zev_note_folder(0, NEW.ParentFolderID); "
    "SELECT zev_note_folder(0, ParentFolderID) FROM main.Files WHERE FileID=NEW.FileID; END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFileUpdate AFTER UPDATE ON main.Files BEGIN "
    "SELECT zev_note_folder(0, OLD.ParentFolderID); "
    "SELECT zev_note_folder(0, NEW.ParentFolderID); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFileDelete AFTER DELETE ON main.Files BEGIN "
    "SELECT zev_note_folder(0, OLD.ParentFolderID); END;";

// Columns of a folder's row that no decision about what lies below it reads:
// its version and the two sizes, which the server changes for every folder
// above a changed file. A change to those notes the parent's content only, so
// one edit does not make every folder below the changed one's ancestors look
// changed.
bool IsIgnoredForDescendants(const std::string& column) {
  return column == "FolderID" || column == "VersionID" || column == "SHAREDTYPE" ||
         column == "CHILDSHARED";
}

// "<left>.c IS <right>.c AND ..." over the columns that count (left empty: the
// table's own row).
std::string SameRowCondition(sqlite3* connection, const std::string& left,
                             const std::string& right) {
  // Starting from "1" lets each term begin with " AND " and keeps the SQL valid with no columns at
  // all. For ParentFolderID and left "OLD" the result is: 1 AND OLD."ParentFolderID" IS
  // NEW."ParentFolderID". IS treats two NULLs as equal, where = would yield NULL and make an
  // unchanged row look changed.
  std::string condition = "1";
  sqlite3_stmt* statement = nullptr;
  // The columns come from the table itself, so additional ones count as changes without being
  // listed here.
  if (sqlite3_prepare_v2(connection, "SELECT name FROM pragma_table_info('Folders', 'main')", -1,
                         &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      if (IsIgnoredForDescendants(column)) {
        continue;
      }
      const std::string quoted = "\"" + column + "\"";
      condition += " AND " + (left.empty() ? quoted : left + "." + quoted) + " IS " + right + "." +
                   quoted;
    }
  }
  sqlite3_finalize(statement);
  return condition;
}

// The conditions are fixed when the triggers are created, which is why the table needs its final
// columns by then. Moving a folder from A to B by an update notes the folder's row and the content
// of A and B. Inserting over a row that differs only in VersionID notes no row change, just the
// parent's content. The insert trigger runs before the write because the old row, needed for both
// the comparison and its parent, is gone afterwards.
std::string FolderTriggers(sqlite3* connection) {
  const std::string sameAsNew = SameRowCondition(connection, "", "NEW");
  const std::string unchanged = SameRowCondition(connection, "OLD", "NEW");
  return "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFolderInsert BEFORE INSERT ON main.Folders "
         "BEGIN "
         "SELECT zev_note_folder(1, NEW.FolderID) WHERE NOT EXISTS (SELECT 1 FROM main.Folders "
         "WHERE FolderID=NEW.FolderID AND " +
         sameAsNew +
         "); "
         "SELECT zev_note_folder(0, NEW.ParentFolderID); "
         "SELECT zev_note_folder(0, ParentFolderID) FROM main.Folders "
         "WHERE FolderID=NEW.FolderID; END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFolderUpdate AFTER UPDATE ON main.Folders "
         "BEGIN "
         "SELECT zev_note_folder(1, OLD.FolderID), zev_note_folder(1, NEW.FolderID) WHERE NOT (" +
         unchanged +
         "); "
         "SELECT zev_note_folder(0, OLD.ParentFolderID); "
         "SELECT zev_note_folder(0, NEW.ParentFolderID); END;"
         "CREATE TEMP TRIGGER IF NOT EXISTS ZevNoteFolderDelete AFTER DELETE ON main.Folders BEGIN "
         "SELECT zev_note_folder(1, OLD.FolderID); "
         "SELECT zev_note_folder(0, OLD.ParentFolderID); END;";
}

}  // namespace

FolderChangeJournal& FolderChangeJournal::Instance() {
  // One journal serves all watched connections of the process. C++ guarantees that a local static
  // is initialised once even when threads race to it.
  static FolderChangeJournal journal;
  return journal;
}

void FolderChangeJournal::Watch(sqlite3* connection, const std::wstring& name) {
  const bool files = HasTable(connection, "Files");
  const bool folders = HasTable(connection, "Folders");
  if (!files && !folders) {
    return;
  }
  // Registered ahead of the triggers, since a write that fires them fails on a connection that
  // does not know the function. It is not flagged as deterministic: its effect is the note it
  // makes, so SQLite must not treat repeated calls as interchangeable.
  const int result = sqlite3_create_function(connection, "zev_note_folder", 2, SQLITE_UTF8,
                                             nullptr, &NoteFolderFunction, nullptr, nullptr);
  if (result != SQLITE_OK) {
    ThrowSQLiteException(result, name, ZEVDB_SOURCE);
  }
  // sqlite3_exec runs every statement in the text, which is needed because each trigger text holds
  // three; ExecuteSQL would stop after the first.
  const auto run = [&](const char* sql) {
    const int code = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
      ThrowSQLiteException(code, name, ZEVDB_SOURCE);
    }
  };
  if (files) {
    run(kFileTriggers);
  }
  if (folders) {
    run(FolderTriggers(connection).c_str());
  }
}

// Take this count before reading a folder's rows. A write that slips in during the read then gets
// a greater stamp and shows up at the next comparison; a count taken afterwards would hide it.
std::uint64_t FolderChangeJournal::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::uint64_t FolderChangeJournal::LastContentChange(const std::wstring& folderID) const {
  // The maps are keyed by the UTF-8 text the triggers deliver, so the ID is converted to match,
  // and before locking to keep the lock short.
  const std::string key = WideToUTF8(folderID);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = content_.find(key);
  // Zero cannot be mistaken for a real stamp, because counting starts at 1.
  return found == content_.end() ? 0 : found->second;
}

std::uint64_t FolderChangeJournal::LastRowChange(const std::wstring& folderID) const {
  const std::string key = WideToUTF8(folderID);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = rows_.find(key);
  return found == rows_.end() ? 0 : found->second;
}

void FolderChangeJournal::NoteContentChange(const std::string& folderID) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both kinds draw from one counter, so their stamps can be compared with each other and with
  // Now. With count_ at 7, a content note stores 8 and a row note after it stores 9.
  content_[folderID] = ++count_;
}

void FolderChangeJournal::NoteRowChange(const std::string& folderID) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[folderID] = ++count_;
  // Set under the same lock as the stamp, so lastRowChange_ equals the greatest value in rows_
  // whenever a reader holds the mutex.
  lastRowChange_ = count_;
}

// Lets a reader rule out row changes in all folders with one comparison instead of a lookup for
// each; it stays 0 until the first row change is noted.
std::uint64_t FolderChangeJournal::LastRowChangeOfAny() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRowChange_;
}

}  // namespace ZEV
