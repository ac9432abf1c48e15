/*
 * Keeps resumable transfer jobs and transfer errors in two SQLite tables, ResumeXfer and
 * XferError, each with at most one row per source file. CreateOrUpgradeDatabaseIfNeeded has to run
 * before the other methods, because it creates both tables. Writes pass through Execute with bound
 * values, while reads decode rows by column position, so a SELECT list and its Read function must
 * change together. SQLite errors are logged and passed on by the writers that callers depend on,
 * but DeleteJob and IncrementError log them and return normally.
 */
#include "transfer/SQLiteFileTransferJobDatabase.h"

#include <ctime>
#include <cwchar>
#include <sstream>
#include <type_traits>
#include <vector>

#include "foundation/Log.h"
#include "localdb/RecordPropertyNames.h"

namespace ZEV {

namespace {

const wchar_t* const kSchemaName = L"SQLiteFileTransferJobDatabase";
// Raising this needs a matching upgrade step in CreateOrUpgradeDatabaseIfNeeded; without one,
// opening any database would end in the version error there.
const int kCurrentVersion = 2;

// The key is the source file, not the job: posting a second job for the same SrcFileID replaces
// the first, whatever its JobID. JobID has no unique constraint. Columns without NOT NULL may be
// left out of an insert and then hold NULL.
const wchar_t* const kCreateResumeTable =
    L"CREATE TABLE IF NOT EXISTS ResumeXfer ( JobID TEXT NOT NULL, Action INTEGER NOT NULL, "
    L"BatchID TEXT, SrvrConnect TEXT, TempFile TEXT, SrcFileID TEXT NOT NULL, SrcFolderID TEXT, "
    L"SrcVersionID TEXT, SrcFileSize INTEGER, SrcCreationTime INTEGER, SrcLastModifiedTime "
    L"INTEGER, SrcHash TEXT, DestFileID TEXT, DestFolderID TEXT, DestVersionID TEXT, "
    L"DestFileSize INTEGER, DestCreationTime INTEGER, DestLastModifiedTime INTEGER, DestHash "
    L"TEXT,  PRIMARY KEY (SrcFileID) ON CONFLICT REPLACE)";

// Lives apart from ResumeXfer, so deleting a file's job leaves its error count and penalty in
// place.
const wchar_t* const kCreateErrorTable =
    L"CREATE TABLE IF NOT EXISTS XferError ( SrcFileID TEXT NOT NULL, Action INTEGER NOT NULL, "
    L"ErrorCount INTEGER NOT NULL DEFAULT 0, LastErrorStamp INTEGER NOT NULL DEFAULT 0, "
    L"PenaltyTime INTEGER NOT NULL DEFAULT 0,  PRIMARY KEY (SrcFileID) ON CONFLICT REPLACE)";

// Whole seconds since the epoch, the unit in which LastErrorStamp is stored and which ScrubErrors
// compares with its cut-off.
long long NowSeconds() { return static_cast<long long>(std::time(nullptr)); }

// Columns and values of a record that are present; absent ones stay NULL.
void AddFileColumns(const FileInformation& file, const wchar_t* prefix, bool withFileID,
                    std::wstring& columns, SQLValues& values) {
  // Name and value are appended together or not at all, which keeps the nth column matched to the
  // nth bound value. The prefix picks the side: "Src" with "FolderID" gives SrcFolderID.
  auto text = [&](const wchar_t* name, const std::wstring& value) {
    if (!value.empty()) {
      columns += std::wstring(L", ") + prefix + name;
      values.emplace_back(value);
    }
  };
  // Zero counts as absent, so the size of an empty file is stored as NULL and not as 0.
  auto number = [&](const wchar_t* name, std::uint64_t value) {
    if (value != 0) {
      columns += std::wstring(L", ") + prefix + name;
      values.emplace_back(static_cast<std::int64_t>(value));
    }
  };
  // False for the source, whose SrcFileID PostJob has already listed; adding it again would name
  // the column twice in one INSERT.
  if (withFileID) {
    text(L"FileID", file.GetFileID());
  }
  text(L"FolderID", file.GetFolderID());
  text(L"VersionID", file.GetContentVersion());
  number(L"FileSize", file.GetFileSize());
  number(L"CreationTime", file.GetCreationTime());
  number(L"LastModifiedTime", file.GetLastModified());
  text(L"Hash", file.GetExtendedProperty(MD5HASH_PROPERTY));
}

// Reads seven neighbouring columns starting at first: file ID, folder ID, version, size, creation
// time, modification time and hash. A NULL text column leaves the field of file as it was, so the
// caller should pass a newly made object.
void ExtractFileInformation(const SQLiteStatement& row, FileInformation& file, int first) {
  if (!row.IsNull(first)) {
    file.SetFileID(row.ColumnText(first));
  }
  if (!row.IsNull(first + 1)) {
    file.SetFolderID(row.ColumnText(first + 1));
  }
  if (!row.IsNull(first + 2)) {
    file.SetContentVersion(row.ColumnText(first + 2));
  }
  file.SetFileSize(row.ColumnUnsigned(first + 3));
  file.SetCreationTime(row.ColumnUnsigned(first + 4));
  file.SetLastModified(row.ColumnUnsigned(first + 5));
  if (!row.IsNull(first + 6)) {
    file.SetExtendedProperty(MD5HASH_PROPERTY, row.ColumnText(first + 6));
  }
}

// Positions follow FileJobSelectAllStatement: 0 to 4 belong to the job itself, 5 to 11 to the
// source and 12 to 18 to the destination. A column inserted in the middle shifts every index after
// it.
void ReadJob(const SQLiteStatement& row, FileTransferJob& job) {
  job.JobID = row.ColumnText(0);
  job.Action = static_cast<EFileSynchronizationAction>(row.ColumnInt64(1));
  job.BatchID = row.ColumnText(2);
  job.SrvrConnect = row.ColumnText(3);
  job.TempFile = row.ColumnText(4);
  ExtractFileInformation(row, job.Source, 5);
  ExtractFileInformation(row, job.Destination, 12);
}

// Positions follow FileErrorSelectAllStatement.
void ReadError(const SQLiteStatement& row, FileTransferError& error) {
  error.SrcFileID = row.ColumnText(0);
  error.Action = static_cast<EFileSynchronizationAction>(row.ColumnInt64(1));
  error.ErrorCount = row.ColumnInt(2);
  error.LastErrorStamp = row.ColumnInt64(3);
  error.PenaltyTime = row.ColumnInt64(4);
}

// Row reader for queries with a single integer column; it serves both the existence test and the
// error count.
void ReadCount(const SQLiteStatement& row, int& count) { count = row.ColumnInt(0); }

std::wostream& operator<<(std::wostream& os, const FileTransferJob& job) {
  return os << L"Job(" << job.JobID << L") Action(" << static_cast<unsigned>(job.Action)
            << L") File(" << job.Source.GetFolderID() << L"/" << job.Source.GetFileID()
            << L") temp(" << job.TempFile << L")";
}

std::wostream& operator<<(std::wostream& os, const FileTransferError& error) {
  os << L"file ID(" << error.SrcFileID << L") Action(" << static_cast<unsigned>(error.Action)
     << L") error count(" << error.ErrorCount << L") last error("
     << LoggableTime(error.LastErrorStamp) << L") skip time(";
  // Zero means no penalty and is printed as such; formatted as a time it would show a date around
  // the start of 1970.
  if (error.PenaltyTime < 1) {
    os << L"0";
  } else {
    os << LoggableTime(error.PenaltyTime);
  }
  return os << L")";
}

}  // namespace

// Gives local time, for example 2024Mar05.14:07:09, with the month name taken from the current C
// locale.
std::wstring LoggableTime(long long time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  // The reentrant form fills a local struct, so threads that log at the same moment do not share a
  // result buffer.
  localtime_r(&t, &local);
  wchar_t buffer[100];
  // wcsftime returns 0 when the text does not fit, which would yield an empty string here.
  const size_t length = std::wcsftime(buffer, 100, L"%Y%b%d.%H:%M:%S", &local);
  return std::wstring(buffer, length);
}

SQLiteFileTransferJobDatabase::SQLiteFileTransferJobDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IFileTransferJobDatabase>(databasePath) {}

// Ends before FROM, so that FindJob can add a WHERE clause and the dump can read the whole table
// with the same column order. ReadJob relies on that order.
std::wstring SQLiteFileTransferJobDatabase::FileJobSelectAllStatement() {
  return L"SELECT JobID, Action, BatchID, SrvrConnect, TempFile, SrcFileID, SrcFolderID, "
         L"SrcVersionID, SrcFileSize, SrcCreationTime, SrcLastModifiedTime, SrcHash, DestFileID, "
         L"DestFolderID, DestVersionID, DestFileSize, DestCreationTime, DestLastModifiedTime, "
         L"DestHash";
}

// Also ends before FROM; FindError and DebugDumpErrors append their own.
std::wstring SQLiteFileTransferJobDatabase::FileErrorSelectAllStatement() {
  return L"SELECT SrcFileID, Action, ErrorCount, LastErrorStamp, PenaltyTime";
}

void SQLiteFileTransferJobDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IFileTransferJobDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  // WAL as the other databases: the strategy's connection writes while the
  // purge and the dumps read through connections of their own.
  ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
  int version = ReadSchemaVersion(kSchemaName);
  // The steps run in sequence and each raises version for the next. A new database (0) gets both
  // tables in one call, one at version 1 gets only XferError, and one at 2 skips both.
  if (version == 0) {
    ExecuteSQL(db, kCreateResumeTable);
    CreateDatabaseVersionTable(db, kSchemaName, 1);
    version = 1;
  }
  if (version == 1) {
    ExecuteSQL(db, kCreateErrorTable);
    // The version is stored after the table exists, so a failure in between leaves the old number
    // and the step is tried again; IF NOT EXISTS makes that repeat harmless.
    SetDatabaseVersion(db, kSchemaName, 2);
    version = 2;
  }
  // Reached with a version these steps do not know, such as 3. Throwing keeps this code from
  // working on a schema with a different layout.
  if (version != kCurrentVersion) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Job database version " << version << L" newer than expected");
    ThrowSQLiteError(SQLITE_ERROR, ZEVDB_SOURCE);
  }
}

void SQLiteFileTransferJobDatabase::Execute(const std::wstring& sql, const SQLValues& values) {
  ExecuteSQL(GetDatabase(), sql, values);
}

// Builds the INSERT from the fields that are set. As the row is replaced and not merged, a field
// left empty in job becomes NULL even if the earlier row had a value; use UpdateJobResumeInfo to
// change single columns.
void SQLiteFileTransferJobDatabase::PostJob(const FileTransferJob& job) {
  std::wstring columns = L"INSERT OR REPLACE INTO ResumeXfer(JobID, Action, SrcFileID";
  // Same order as the three columns named above. These are always written, since the schema
  // declares them NOT NULL.
  SQLValues values{job.JobID, static_cast<std::int64_t>(job.Action), job.Source.GetFileID()};
  auto text = [&](const wchar_t* name, const std::wstring& value) {
    if (!value.empty()) {
      columns += std::wstring(L", ") + name;
      values.emplace_back(value);
    }
  };
  text(L"BatchID", job.BatchID);
  text(L"SrvrConnect", job.SrvrConnect);
  text(L"TempFile", job.TempFile);
  AddFileColumns(job.Source, L"Src", false, columns, values);
  AddFileColumns(job.Destination, L"Dest", true, columns, values);
  // The first placeholder stands here and the loop adds one for each further value. A job with
  // only BatchID and a source size besides the fixed three has five values and gets VALUES (?, ?,
  // ?, ?, ?).
  std::wstring sql = columns + L") VALUES (?";
  for (size_t i = 1; i < values.size(); ++i) {
    sql += L", ?";
  }
  sql += L")";
  // The logged text has placeholders only; the bound values do not appear in it.
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"posting job record via SQL: " << sql);
  try {
    Execute(sql, values);
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error posting record " << job.JobID << L" to Job database: " << e);
    throw;
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Unknown error posting record " << job.JobID << L" to Job database");
    throw;
  }
}

// Stores what was learned about the batch after the job was posted and leaves the other columns
// alone. When no row has this JobID the UPDATE changes nothing and raises no error.
void SQLiteFileTransferJobDatabase::UpdateJobResumeInfo(const std::wstring& jobID,
                                                        const std::wstring& batchID,
                                                        const std::wstring& serverConnection) {
  const std::wstring sql = L"UPDATE ResumeXfer SET BatchID=?, SrvrConnect=? WHERE JobID = ?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"updating job record via SQL: " << sql);
  // Values are bound in the order of the question marks, so jobID goes last although it is the
  // first parameter.
  Execute(sql, {batchID, serverConnection, jobID});
}

// Chosen by the number of arguments: two strings set the temp file, three set the batch and
// connection.
void SQLiteFileTransferJobDatabase::UpdateJobResumeInfo(const std::wstring& jobID,
                                                        const std::wstring& tempFile) {
  const std::wstring sql = L"UPDATE ResumeXfer SET TempFile=? WHERE JobID = ?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"updating job record via SQL: " << sql);
  Execute(sql, {tempFile, jobID});
}

// Takes the source file ID, unlike FindJob and the updates, which go by JobID. A SQLite error is
// only logged, so on return the row may still be there.
void SQLiteFileTransferJobDatabase::DeleteJob(const std::wstring& sourceFileID) {
  if (sourceFileID.empty()) {
    return;
  }
  try {
    Execute(L"DELETE FROM ResumeXfer WHERE SrcFileID=?", {sourceFileID});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error deleting record " << sourceFileID << L" from Job database: " << e);
  }
}

// Returns an empty pointer when no job matches; a database error throws instead, so callers can
// tell the two apart. Should several rows share the JobID, only the first one delivered is read.
boost::shared_ptr<FileTransferJob> SQLiteFileTransferJobDatabase::FindJob(
    const std::wstring& jobID) {
  const std::wstring sql = FileJobSelectAllStatement() + L" FROM ResumeXfer WHERE JobID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"FindJob executing SQL: " << sql);
  SQLiteStatement statement = PrepareStatement(sql, {jobID}, ZEVDB_SOURCE);
  const int result = statement.Step();
  if (result == SQLITE_DONE || result == SQLITE_OK) {
    return {};
  }
  if (result != SQLITE_ROW) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kFileXfer,
        L" SQL error searching for resumable job record " << jobID << L"; err: " << result);
    ThrowSQLiteError(result, ZEVDB_SOURCE);
  }
  // The columns are read from the row on which the statement now stands, so this has to happen
  // before another Step.
  try {
    auto job = boost::shared_ptr<FileTransferJob>(new FileTransferJob());
    ReadJob(statement, *job);
    return job;
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error extracting information for file transfer job: " << jobID);
    throw;
  }
}

bool SQLiteFileTransferJobDatabase::HasJobOrError(const std::wstring& fileID) {
  int found = 0;
  // The OR of two EXISTS tests yields one row holding 0 or 1 even when both tables are empty, and
  // no row data has to be fetched.
  QueryOne(L"SELECT EXISTS(SELECT 1 FROM ResumeXfer WHERE JobID=?) OR "
           L"EXISTS(SELECT 1 FROM XferError WHERE SrcFileID=?)",
           {fileID, fileID}, found, ReadCount, ZEVDB_SOURCE);
  return found != 0;
}

// Empties the table but touches no files on disk. A caller that wants to remove the temp files
// must call ListJobTempFiles first, as their paths are gone afterwards.
void SQLiteFileTransferJobDatabase::ScrubResumeJobs() {
  const std::wstring sql = L"DELETE FROM ResumeXfer";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L" ScrubResumeJobs executing SQL: " << sql);
  try {
    Execute(sql, {});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error scrubbing file transfer resume records from Job database: 0x"
                     << std::hex << e.GetErrorCode() << std::dec << L" = " << e);
    throw;
  }
}

std::vector<std::wstring> SQLiteFileTransferJobDatabase::ListJobTempFiles() {
  std::vector<std::wstring> paths;
  // Both tests are needed: PostJob leaves TempFile NULL when it has no path, while
  // UpdateJobResumeInfo stores the string it is given, even an empty one.
  QueryAll(
      L"SELECT TempFile FROM ResumeXfer WHERE TempFile IS NOT NULL AND TempFile <> ''", {}, paths,
      [](const SQLiteStatement& row, std::wstring& path) { path = row.ColumnText(0); },
      ZEVDB_SOURCE);
  return paths;
}

// Starts a record at one error with no penalty. An existing record for the file is replaced, so
// its count falls back to 1 and its penalty to 0; a repeated failure should go through
// IncrementError.
void SQLiteFileTransferJobDatabase::CreateError(const std::wstring& sourceFileID,
                                                EFileSynchronizationAction action) {
  const std::wstring sql =
      L"INSERT OR REPLACE INTO XferError(SrcFileID, Action, ErrorCount, LastErrorStamp, "
      L"PenaltyTime) VALUES (?, ?, 1, ?, 0)";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer,
               L"creating file transfer error record via SQL: " << sql);
  try {
    Execute(sql, {sourceFileID, static_cast<std::int64_t>(action), NowSeconds()});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error creating file transfer error record " << sourceFileID
                                                                << L" in Job database: " << e);
    throw;
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Unknown error creating file transfer error record " << sourceFileID
                                                                        << L" in Job database");
    throw;
  }
}

// Works like FindJob, but SrcFileID is the primary key, so at most one row can match.
boost::shared_ptr<FileTransferError> SQLiteFileTransferJobDatabase::FindError(
    const std::wstring& sourceFileID) {
  const std::wstring sql = FileErrorSelectAllStatement() + L" FROM XferError WHERE SrcFileID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"FindError executing SQL: " << sql);
  SQLiteStatement statement = PrepareStatement(sql, {sourceFileID}, ZEVDB_SOURCE);
  const int result = statement.Step();
  if (result == SQLITE_DONE || result == SQLITE_OK) {
    return {};
  }
  if (result != SQLITE_ROW) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" SQL error searching for error record " << sourceFileID << L"; err: " << result);
    ThrowSQLiteError(result, ZEVDB_SOURCE);
  }
  try {
    auto error = boost::shared_ptr<FileTransferError>(new FileTransferError());
    ReadError(statement, *error);
    return error;
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error extracting error information for file transfer job: " << sourceFileID);
    throw;
  }
}

// Forgets the file's whole error history, penalty included. Unlike DeleteJob it passes a SQLite
// error on after logging it.
void SQLiteFileTransferJobDatabase::DeleteError(const std::wstring& sourceFileID) {
  if (sourceFileID.empty()) {
    return;
  }
  const std::wstring sql = L"DELETE FROM XferError WHERE SrcFileID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"DeleteError executing SQL: " << sql);
  try {
    Execute(sql, {sourceFileID});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error deleting file transfer error record " << sourceFileID
                                                                << L" from Job database: " << e);
    throw;
  }
}

// A positive cutOff removes records whose last error is at or before it: with 1000, stamps 999 and
// 1000 go and 1001 stays. Zero or a negative value removes every record.
void SQLiteFileTransferJobDatabase::ScrubErrors(long long cutOff) {
  const std::wstring sql =
      cutOff > 0 ? L"DELETE FROM XferError WHERE LastErrorStamp<=?" : L"DELETE FROM XferError";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L" ScrubErrors executing SQL: " << sql);
  try {
    // Must test the same condition as the choice of SQL above, because the unfiltered DELETE has
    // no placeholder to bind.
    Execute(sql, cutOff > 0 ? SQLValues{static_cast<std::int64_t>(cutOff)} : SQLValues{});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error scrubbing file transfer error records from Job database: 0x"
                     << std::hex << e.GetErrorCode() << std::dec << L" = " << e);
    throw;
  }
}

int SQLiteFileTransferJobDatabase::GetErrorCount(const std::wstring& sourceFileID) {
  if (sourceFileID.empty()) {
    return 0;
  }
  const std::wstring sql = L"SELECT ErrorCount FROM XferError WHERE SrcFileID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"GetErrorCount executing SQL: " << sql);
  // Keeps its 0 unless ReadCount is handed a row.
  int count = 0;
  try {
    QueryOne(sql, {sourceFileID}, count, ReadCount, ZEVDB_SOURCE);
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" SQL error searching for error record " << sourceFileID << L"; err: "
                                                           << e.GetErrorCode());
    throw;
  }
  return count;
}

// The addition happens inside the UPDATE, so a count held in memory that has gone stale cannot
// overwrite the stored one. PenaltyTime is left as it is. The pointer is dereferenced unchecked
// and must not be null.
void SQLiteFileTransferJobDatabase::IncrementError(FileTransferError* error) {
  const std::wstring sql =
      L"UPDATE XferError SET ErrorCount = ErrorCount + 1, LastErrorStamp=? WHERE SrcFileID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"IncrementError executing SQL: " << sql);
  try {
    Execute(sql, {NowSeconds(), error->SrcFileID});
    // Reads back the stored result, so the caller's object shows the real count. Its
    // LastErrorStamp is not refreshed. If either statement fails, ErrorCount keeps its former
    // value.
    error->ErrorCount = GetErrorCount(error->SrcFileID);
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kFileXfer,
        L" Error incrementing error count on file " << error->SrcFileID << L", error: " << e);
  }
}

// Only updates, so the record must exist already, normally through CreateError; otherwise nothing
// is stored. The value is a point in time, not a duration, as the dump prints it with
// LoggableTime.
void SQLiteFileTransferJobDatabase::SetSkipTime(const std::wstring& sourceFileID, long long time) {
  if (sourceFileID.empty()) {
    return;
  }
  const std::wstring sql = L"UPDATE XferError SET PenaltyTime = ? WHERE SrcFileID=?";
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"SetSkipTime executing SQL: " << sql);
  try {
    Execute(sql, {static_cast<std::int64_t>(time), sourceFileID});
  } catch (const SQLiteDatabaseException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L" Error setting skip time on file " << sourceFileID << L", error: " << e);
    throw;
  }
}

// Logs each row of a table for both dumps. The select text must deliver the columns that the
// reader for Row expects. Failures are written to the log and not thrown, so a dump does not
// disturb its caller.
template <class Row>
void SQLiteFileTransferJobDatabase::DumpTable(bool force, const wchar_t* header,
                                              const std::wstring& select, const wchar_t* none,
                                              const wchar_t* failure) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  if (logger == nullptr) {
    return;
  }
  ZEVLOG::LogAreas* areas = ZEVLOG::LogAreas::Data();
  // True when debug output at detail level is switched off. Without force the dump then stops
  // before it touches the database.
  const bool below = !areas->IsEnabled(ZEVLOG::kDetail, ZEVLOG::kDebug);
  if (below && !force) {
    return;
  }
  ZEVLOG::Level kept = ZEVLOG::kOff;
  if (below) {
    // A forced dump raises the level for its own lines and remembers the former one. The code
    // below must reach the restore at the end, so a return added inside the try block would leave
    // the level raised.
    kept = areas->SetAreaLevel(ZEVLOG::kDebug, ZEVLOG::kDetail);
  }
  try {
    logger->Log(ZEVLOG::kDetail, ZEVLOG::kDebug, header);
    SQLiteStatement statement = PrepareStatement(select, {}, ZEVDB_SOURCE);
    bool any = false;
    while (statement.Step() == SQLITE_ROW) {
      any = true;
      // Made anew for each row: NULL text columns are not assigned, so a reused object would show
      // values of the row before.
      Row row;
      // Resolved at compile time. A plain if would have to compile both calls for each Row type,
      // and neither reader accepts the other's type.
      if constexpr (std::is_same<Row, FileTransferJob>::value) {
        ReadJob(statement, row);
      } else {
        ReadError(statement, row);
      }
      std::wostringstream line;
      line << row;
      logger->Log(ZEVLOG::kDetail, ZEVLOG::kDebug, line.str().c_str());
    }
    if (!any) {
      logger->Log(ZEVLOG::kDetail, ZEVLOG::kDebug, none);
    }
  } catch (const std::exception& e) {
    std::wostringstream line;
    line << failure << L": " << e;
    logger->Log(ZEVLOG::kDetail, ZEVLOG::kDebug, line.str().c_str());
  } catch (...) {
    logger->Log(ZEVLOG::kDetail, ZEVLOG::kDebug, failure);
  }
  // Both handlers above fall through to here, so the level is also put back after a failed query.
  // kept holds a real level only when below is true.
  if (below) {
    areas->SetAreaLevel(ZEVLOG::kDebug, kept);
  }
}

// Lists the whole table, so the output grows with the number of stored jobs.
void SQLiteFileTransferJobDatabase::DebugDumpJobs(bool force) {
  DumpTable<FileTransferJob>(force, L"----- Dump: File transfer jobs -----",
                             FileJobSelectAllStatement() + L" FROM ResumeXfer",
                             L"No unresolved file resume jobs pending",
                             L"Error dumping file transfer job table");
}

// FileTransferError selects ReadError inside DumpTable, which is why the error column list is
// passed with it.
void SQLiteFileTransferJobDatabase::DebugDumpErrors(bool force) {
  DumpTable<FileTransferError>(force, L"----- Dump: File transfer errors -----",
                               FileErrorSelectAllStatement() + L" FROM XferError",
                               L"No unresolved file transfer errors pending",
                               L"Error dumping file transfer error table");
}

}  // namespace ZEV
