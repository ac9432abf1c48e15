/*
 * Keeps usage statistics in two SQLite tables: one overview row with running totals and a list of
 * events. AddSyncBeginRecord opens a cycle, the error methods add rows and raise cycleErrors_, and
 * AddSyncEndRecord books the cycle as clean or faulty. cycleCounter_ mirrors the last completed
 * cycle in the file, so events of the running cycle carry cycleCounter_ + 1. For a report,
 * GenerateJSONDataLine reads both tables; PostReportClean empties the events and resets the
 * totals, so it must come after the line has been made.
 */
#include "statistics/SQLitePhoneHomeDatabase.h"

#include <mutex>

#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "localdb/DatabaseTransaction.h"
#include "statistics/StatisticsSummary.h"
#include "statistics/StatsExceptionLog.h"

namespace ZEV {

namespace {

const wchar_t* const kCreateOverviewTable =
    L"CREATE TABLE IF NOT EXISTS StatisticsOverview ( LastStatConnect INTEGER, LastCompleteCycle "
    L"INTEGER, CountErrorCycles INTEGER, CountCleanCycles INTEGER,  PRIMARY KEY "
    L"(LastCompleteCycle) ON CONFLICT REPLACE)";
// An event fills only the columns of its kind; the others stay NULL.
const wchar_t* const kCreateEventTable =
    L"CREATE TABLE IF NOT EXISTS EventsList ( CycleNumber INTEGER, Tag TEXT, AnalysisError "
    L"INTEGER, FileSysError INTEGER, ServerHTTPError INTEGER, ServerErrorCode INTEGER, ZOPPICall "
    L"TEXT, CycleEndDuration INTEGER, FileCount INTEGER, FolderCount INTEGER )";

const wchar_t* const kSelectSummary =
    L"SELECT LastCompleteCycle, CountErrorCycles, CountCleanCycles FROM StatisticsOverview";
// The one parameter is the current time, so for a new row SecondsSinceLastPhoneHome starts near 0
// and not at the seconds since 1970.
const wchar_t* const kInsertSummary =
    L"INSERT OR REPLACE INTO StatisticsOverview(LastStatConnect, LastCompleteCycle, "
    L"CountErrorCycles, CountCleanCycles) VALUES (?, 0, 0, 0)";
const wchar_t* const kCountEvents = L"SELECT COUNT() FROM EventsList WHERE Tag = ?";
const wchar_t* const kCountFileErrors =
    L"SELECT COUNT() FROM EventsList WHERE Tag = 'FILESYS' AND FileSysError = ?";

std::mutex sInstanceMutex;
// Weak, so the database object goes away when its last user lets go, and the next
// PhoneHomeDatabase call makes a new one.
boost::weak_ptr<IPhoneHomeDatabase> sPhoneHomeDB;

std::int64_t NowSeconds() { return SecondsSinceEpoch().total_seconds(); }

}  // namespace

SQLitePhoneHomeDatabase::SQLitePhoneHomeDatabase(const std::wstring& databasePath)
    : SQLiteTransactionalDatabase<IPhoneHomeDatabase>(databasePath) {}

SQLitePhoneHomeDatabase::~SQLitePhoneHomeDatabase() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStatistics, L"Destructing phone home database");
}

// The lock covers the whole construction, so two threads calling together get the same object and
// not two counters on one file. The result is null when the constructor fails; if just the first
// read of the totals fails, the object is still kept and returned.
boost::shared_ptr<IPhoneHomeDatabase> SQLitePhoneHomeDatabase::PhoneHomeDatabase() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  boost::shared_ptr<IPhoneHomeDatabase> database = sPhoneHomeDB.lock();
  if (database) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kStatistics,
                 L"PhoneHomeDatabase: weak_ptr count = " << sPhoneHomeDB.use_count());
    return database;
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStatistics, L"Constructing phone home database");
  boost::shared_ptr<SQLitePhoneHomeDatabase> made;
  try {
    made.reset(new SQLitePhoneHomeDatabase(
        AppManager()->GetConfiguration()->GetWorkspacePhoneHomeDatabaseFilespec()));
    made->InitControlData();
  } catch (...) {
    LogStatsException(
        L"static boost::shared_ptr<ZEV::IPhoneHomeDatabase> "
        L"ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase()",
        L"Error initializing phone home data");
  }
  if (made) {
    sPhoneHomeDB = made;
  }
  return made;
}

void SQLitePhoneHomeDatabase::CreateOrUpgradeDatabaseIfNeeded() {
  SQLiteTransactionalDatabase<IPhoneHomeDatabase>::CreateOrUpgradeDatabaseIfNeeded();
  sqlite3* db = GetDatabase();
  // Every pass writes a record as it begins and one as it ends. In the write-ahead log, whose
  // flushes the open then keeps to checkpoints, those cost no flush each (four apiece in the
  // rollback journal); a power cut can lose the last records, never the file's consistency.
  // A file that another connection holds in the old mode stays in it until a later open.
  try {
    ExecuteSQL(db, L"PRAGMA journal_mode=WAL;");
  } catch (const SQLiteDatabaseException&) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStatistics,
                 L"phone home database stays in its journal mode for now");
  }
  // The version is written last: if creation stops midway it still reads as 0 at the next open,
  // and the IF NOT EXISTS statements can be run again.
  if (ReadSchemaVersion(kPhoneHomeDatabaseName) == 0) {
    ExecuteSQL(db, kCreateOverviewTable);
    ExecuteSQL(db, kCreateEventTable);
    CreateDatabaseVersionTable(db, kPhoneHomeDatabaseName, kPhoneHomeDatabaseVersion);
  }
  // A later version has nothing this one needs to change.
}

// True when the row existed. Otherwise it inserts one and returns false with all three values at
// 0, which are also the values just stored, so callers can go on without looking at the result.
bool SQLitePhoneHomeDatabase::GetStatsSummary(int& lastCompleteCycle, int& errorCycles,
                                              int& cleanCycles) {
  try {
    lastCompleteCycle = errorCycles = cleanCycles = 0;
    SQLiteStatement statement = PrepareStatement(kSelectSummary, {}, ZEVDB_SOURCE);
    if (StepForRow(statement, ZEVDB_SOURCE)) {
      lastCompleteCycle = statement.ColumnInt(0);
      errorCycles = statement.ColumnInt(1);
      cleanCycles = statement.ColumnInt(2);
      return true;
    }
    // Lets go of the finished SELECT before the same table is written.
    statement = SQLiteStatement();
    ExecuteSQL(GetDatabase(), kInsertSummary, {SQLInt(NowSeconds())});
    return false;
  } catch (...) {
    LogStatsException(
        L"virtual bool ZEV::SQLitePhoneHomeDatabase::GetStatsSummary(int&, int&, "
        L"int&)",
        L"phone home database retrieving statistics summary");
    throw;
  }
}

void SQLitePhoneHomeDatabase::RestoreStatsSummary() {
  int last = 0, errors = 0, clean = 0;
  GetStatsSummary(last, errors, clean);
}

// Takes up the numbering where the file left off: with LastCompleteCycle at 7, the next events
// belong to cycle 8.
void SQLitePhoneHomeDatabase::InitControlData() {
  int last = 0, errors = 0, clean = 0;
  GetStatsSummary(last, errors, clean);
  cycleCounter_ = last;
  cycleErrors_ = 0;
}

// Called from catch blocks after a failed write, so it must not throw. The error count of the
// cycle is left alone.
void SQLitePhoneHomeDatabase::ReloadCycleCounter() noexcept {
  try {
    int last = 0, errors = 0, clean = 0;
    GetStatsSummary(last, errors, clean);
    cycleCounter_ = last;
  } catch (...) {
    // Already logged; the counter stays until a read succeeds.
  }
}

// A cycle that never ended does not use up its number: with the counter at 7 and no END, the next
// BEGIN is stored as 8 again.
void SQLitePhoneHomeDatabase::AddSyncBeginRecord() {
  try {
    ExecuteSQL(GetDatabase(), L"INSERT INTO EventsList(CycleNumber, Tag) VALUES (?, 'BEGIN')",
               {SQLInt(std::int64_t(cycleCounter_) + 1)});
    cycleErrors_ = 0;
  } catch (...) {
    LogStatsException(L"virtual void ZEV::SQLitePhoneHomeDatabase::AddSyncBeginRecord()",
                      L"phone home failed to add begin record");
  }
}

// For example, a row of cycle 7 with 2 error and 5 clean cycles, ended with cycleErrors_ at 1,
// becomes 8, 3 and 5, and the END event is stored under 8. If the row was missing, GetStatsSummary
// has inserted it with cycle 0, which the UPDATE then finds.
void SQLitePhoneHomeDatabase::AddSyncEndRecord(boost::posix_time::time_duration duration,
                                               std::int64_t fileCount, std::int64_t folderCount) {
  try {
    // The totals and the END event are committed together, so neither is stored without the other.
    DatabaseTransaction transaction(this);
    int last = 0, errors = 0, clean = 0;
    GetStatsSummary(last, errors, clean);
    const int cycle = last + 1;
    if (cycleErrors_ <= 0) {
      ++clean;
    } else {
      ++errors;
    }
    // The one overview row as the file holds it, whatever this object counted.
    ExecuteSQL(GetDatabase(),
               L"UPDATE StatisticsOverview SET LastCompleteCycle = ?, CountErrorCycles = ?, "
               L"CountCleanCycles = ? WHERE LastCompleteCycle = ?",
               {SQLInt(cycle), SQLInt(errors), SQLInt(clean), SQLInt(last)});
    ExecuteSQL(GetDatabase(),
               L"INSERT INTO EventsList (CycleNumber, Tag, CycleEndDuration, FileCount, "
               L"FolderCount) VALUES (?, 'END', ?, ?, ?)",
               {SQLInt(cycle), SQLInt(duration.total_milliseconds()), SQLInt(fileCount),
                SQLInt(folderCount)});
    transaction.Commit();
    // Changed only after the commit, so a failed write does not move the counter ahead of the
    // file.
    cycleCounter_ = cycle;
    cycleErrors_ = 0;
  } catch (...) {
    LogStatsException(
        L"virtual void ZEV::SQLitePhoneHomeDatabase::AddSyncEndRecord("
        L"boost::posix_time::time_duration, int64_t, int64_t)",
        L"phone home failed to add end record");
    ReloadCycleCounter();
  }
}

void SQLitePhoneHomeDatabase::AddServerErrorRecord(const std::exception& error) {
  try {
    // Raised before the insert, so the cycle counts as faulty even if the row cannot be written.
    ++cycleErrors_;
    const std::int64_t cycle = std::int64_t(cycleCounter_) + 1;
    const ServerException* server = dynamic_cast<const ServerException*>(&error);
    if (server == nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics,
                   L"Server Error was not of type ServerException. " << error.what());
    }
    const unsigned long status = server != nullptr ? server->GetHTTPResponse() : 0;
    // A status is stored only when it lies outside 200 to 299: 503 goes into ServerHTTPError,
    // while a ServerException with 200, or another exception type, leaves the column NULL.
    if (server != nullptr && (status < 200 || status > 299)) {
      ExecuteSQL(GetDatabase(),
                 L"INSERT INTO EventsList(CycleNumber, Tag, ServerHTTPError) VALUES (?, "
                 L"'SERVER', ?)",
                 {SQLInt(cycle), SQLInt(static_cast<std::int64_t>(status))});
    } else {
      ExecuteSQL(GetDatabase(), L"INSERT INTO EventsList(CycleNumber, Tag) VALUES (?, 'SERVER')",
                 {SQLInt(cycle)});
    }
  } catch (...) {
    LogStatsException(
        L"virtual void ZEV::SQLitePhoneHomeDatabase::AddServerErrorRecord(const "
        L"std::exception&)",
        L"phone home failed to add server error record");
  }
}

void SQLitePhoneHomeDatabase::AddFileXferError(bool upload, const std::exception& error,
                                               bool duringAnalysis) {
  try {
    ++cycleErrors_;
    const ServerException* server = dynamic_cast<const ServerException*>(&error);
    // 0 stands for no HTTP status, which makes AddCommonFormatError leave ServerHTTPError out.
    const int status = server != nullptr ? static_cast<int>(server->GetHTTPResponse()) : 0;
    AddCommonFormatError(L"FILESYS", upload ? kPhoneHomeUploadError : kPhoneHomeDownloadError,
                         duringAnalysis, status);
  } catch (...) {
    LogStatsException(
        L"virtual void ZEV::SQLitePhoneHomeDatabase::AddFileXferError(bool, const "
        L"std::exception&, bool)",
        L"phone home failed to add file transfer error record");
  }
}

void SQLitePhoneHomeDatabase::AddLocalFileError(PhoneHomeFileErrorType type, bool duringAnalysis) {
  try {
    ++cycleErrors_;
    AddCommonFormatError(L"FILESYS", type, duringAnalysis, 0);
  } catch (...) {
    LogStatsException(
        L"virtual void ZEV::SQLitePhoneHomeDatabase::AddLocalFileError("
        L"ZEV::PhoneHomeFileErrorType, bool)",
        L"phone home failed to add local file error record");
  }
}

// Catches nothing itself; the two callers log and swallow a failed insert.
void SQLitePhoneHomeDatabase::AddCommonFormatError(const std::wstring& tag,
                                                   PhoneHomeFileErrorType type, bool duringAnalysis,
                                                   int status) {
  const std::int64_t cycle = std::int64_t(cycleCounter_) + 1;
  if (status != 0) {
    ExecuteSQL(GetDatabase(),
               L"INSERT INTO EventsList(CycleNumber, Tag, FileSysError, AnalysisError, "
               L"ServerHTTPError) VALUES (?, ?, ?, ?, ?)",
               {SQLInt(cycle), tag, SQLInt(type), SQLBool(duringAnalysis), SQLInt(status)});
  } else {
    ExecuteSQL(GetDatabase(),
               L"INSERT INTO EventsList(CycleNumber, Tag, FileSysError, AnalysisError) VALUES (?, "
               L"?, ?, ?)",
               {SQLInt(cycle), tag, SQLInt(type), SQLBool(duringAnalysis)});
  }
}

// Unlike GetStatsSummary, this does not create a missing row but throws; RestoreStatsSummary makes
// the row again. With 1000 stored and 4600 now the result is 3600; it turns negative if the clock
// has been set back.
std::int64_t SQLitePhoneHomeDatabase::SecondsSinceLastPhoneHome() {
  SQLiteStatement statement =
      PrepareStatement(L"SELECT LastStatConnect FROM StatisticsOverview", {}, ZEVDB_SOURCE);
  if (!StepForRow(statement, ZEVDB_SOURCE)) {
    ZEV_THROW(ZEVLOG::kStatistics, ApplicationException("phone home cannt recall last phone home"));
  }
  return NowSeconds() - statement.ColumnInt64(0);
}

std::int64_t SQLitePhoneHomeDatabase::CountEvents(const std::wstring& sql,
                                                  const SQLValues& values) {
  std::int64_t count = 0;
  QueryOne(
      sql, values, count,
      [](const SQLiteStatement& row, std::int64_t& out) { out = row.ColumnInt64(0); },
      ZEVDB_SOURCE);
  return count;
}

// AVG over no rows is NULL, which SQLite hands out as 0.0, so a period without END events averages
// 0.
double SQLitePhoneHomeDatabase::AverageEvents(const std::wstring& sql) {
  double average = 0;
  QueryOne(
      sql, {}, average,
      [](const SQLiteStatement& row, double& out) { out = sqlite3_column_double(row.Get(), 0); },
      ZEVDB_SOURCE);
  return average;
}

std::wstring SQLitePhoneHomeDatabase::GenerateJSONDataLine(const std::wstring& workspaceID) {
  try {
    StatisticsSummary summary;
    int last = 0, errors = 0, clean = 0;
    GetStatsSummary(last, errors, clean);
    summary.lastCompleteCycle = last;
    summary.errorCycles = errors;
    summary.cleanCycles = clean;
    // Events reach back to the last clean, so more BEGIN than END rows can mean cycles that were
    // broken off or one still running.
    summary.begins = CountEvents(kCountEvents, {std::wstring(L"BEGIN")});
    summary.ends = CountEvents(kCountEvents, {std::wstring(L"END")});
    summary.downloadErrors = CountEvents(kCountFileErrors, {SQLInt(kPhoneHomeDownloadError)});
    summary.uploadErrors = CountEvents(kCountFileErrors, {SQLInt(kPhoneHomeUploadError)});
    summary.averageTime =
        AverageEvents(L"SELECT AVG(CycleEndDuration) FROM EventsList WHERE Tag = 'END'");
    // Truncated toward zero, as the report wants whole files and folders.
    summary.averageFiles = static_cast<std::int64_t>(
        AverageEvents(L"SELECT AVG(FileCount) FROM EventsList WHERE Tag = 'END'"));
    summary.averageFolders = static_cast<std::int64_t>(
        AverageEvents(L"SELECT AVG(FolderCount) FROM EventsList WHERE Tag = 'END'"));
    return FormatStatisticsLine(workspaceID, summary);
  } catch (...) {
    LogStatsException(
        L"virtual std::wstring ZEV::SQLitePhoneHomeDatabase::GenerateJSONDataLine("
        L"const std::wstring&)",
        L"Error generating phone home report");
    // Passed on after logging, so the caller learns that there is no line to post.
    throw;
  }
}

// LastCompleteCycle is not reset, so numbering goes on after a report: after cycle 8 the next
// events get 9. The delete and the reset form one transaction; if it fails, events and totals stay
// for the next report.
bool SQLitePhoneHomeDatabase::PostReportClean() {
  try {
    DatabaseTransaction transaction(this);
    // Events are numbered cycleCounter_ + 1, so from 1 upwards, and the condition takes in all of
    // them.
    const std::wstring deleteEvents = L"delete FROM EventsList WHERE CycleNumber>0";
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStatistics, L"phone home executing: " << deleteEvents);
    ExecuteSQL(GetDatabase(), deleteEvents, SQLValues());
    const std::wstring resetCounters =
        L"UPDATE StatisticsOverview SET CountErrorCycles = 0, CountCleanCycles = 0, "
        L"LastStatConnect = ?";
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStatistics, L"phone home executing: " << resetCounters);
    ExecuteSQL(GetDatabase(), resetCounters, {SQLInt(NowSeconds())});
    transaction.Commit();
    return true;
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics, L"Error trying to clean database items.");
    ReloadCycleCounter();
    return false;
  }
}

}  // namespace ZEV
