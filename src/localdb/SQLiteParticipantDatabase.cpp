/*
 * Keeps a table of participants by address, each with an optional name. A create tries the insert
 * and falls back to an update, so repeating it is harmless to the row count. The schema step runs
 * when the connection first opens.
 */
#include "localdb/SQLiteParticipantDatabase.h"

#include "localdb/SchemaStatements.h"

namespace ZEV {

namespace {

const wchar_t* const kParticipantSchema = L"PARTICIPANTDB";
const int kParticipantVersion = 1;

}  // namespace

SQLiteParticipantDatabase::SQLiteParticipantDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IParticipantDatabase>(databasePath) {}

void SQLiteParticipantDatabase::CreateParticipant(const std::wstring& email,
                                                  const std::wstring& name) {
  // The unique EmailIndex aborts before the key's REPLACE clause is reached,
  // so a stored address fails the insert and becomes an update of its name.
  auto update = [&] { UpdateParticipant(email, name); };
  // An empty name leaves the column NULL in a new row, while the update stores empty text;
  // ColumnText reads both back as empty.
  if (name.empty()) {
    ExecuteInsertOr(L"INSERT INTO Participants (Email) VALUES (?)", {email}, update);
  } else {
    ExecuteInsertOr(L"INSERT INTO Participants (Email, Name) VALUES (?, ?)", {email, name}, update);
  }
}

// An address without a row is left out silently: the UPDATE matches nothing and no error is
// raised.
void SQLiteParticipantDatabase::UpdateParticipant(const std::wstring& email,
                                                  const std::wstring& name) {
  ExecuteSQL(GetDatabase(), L"UPDATE Participants SET Name=? WHERE Email = ?", {name, email});
}

// Appends to participants without clearing it, in whatever order SQLite returns the rows. If a
// step fails and throws, those already appended stay.
void SQLiteParticipantDatabase::GetParticipants(std::vector<Participant>& participants) {
  SQLiteStatement statement =
      PrepareStatement(L"SELECT Email, Name FROM Participants", {}, ZEVDB_SOURCE);
  while (StepForRow(statement, ZEVDB_SOURCE)) {
    participants.emplace_back(statement.ColumnText(0), statement.ColumnText(1));
  }
}

void SQLiteParticipantDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IParticipantDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  ExecuteSQL(db, L"PRAGMA recursive_triggers=1");
  int version = ReadSchemaVersion(kParticipantSchema);
  if (version == 0) {
    ExecuteSQL(db, SchemaStatements::kCreateWorkspaceVersionTable);
    ExecuteSQL(db,
               L"CREATE TABLE IF NOT EXISTS Participants (Email TEXT NOT NULL, Name TEXT, PRIMARY "
               L"KEY (Email) ON CONFLICT REPLACE)");
    // Besides uniqueness, this index is what makes CreateParticipant's insert fail on a stored
    // address. It compares bytes, so addresses differing only in case are two participants.
    ExecuteSQL(db, L"CREATE UNIQUE INDEX IF NOT EXISTS EmailIndex ON Participants (Email)");
    // Recorded after the table and index exist, so an interrupted creation is repeated at the next
    // opening.
    CreateDatabaseVersionTable(db, kParticipantSchema, 1);
    version = 1;
  }
  if (version != kParticipantVersion) {
    ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

}  // namespace ZEV
