#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

#include "localdb/SQLiteTransactionalDatabase.h"
#include "statistics/IPhoneHomeDatabase.h"

namespace ZEV {

// stats.db: one overview row of running counters and the list of cycle
// events since the last report. Two-statement updates (a cycle's end, the
// clean after a report) each run in one transaction, so a failure leaves
// neither half behind. After any failed write the cycle counter is read again
// from the file, so the in-memory number never drifts from the stored one.
//
// Thread contract: as IPhoneHomeDatabase. PhoneHomeDatabase reads and sets
// the process-wide weak pointer under its own mutex.
class SQLitePhoneHomeDatabase : public SQLiteTransactionalDatabase<IPhoneHomeDatabase> {
 public:
  static constexpr const wchar_t* kPhoneHomeDatabaseName = L"SQLiteStatisticsDatabase";
  static constexpr int kPhoneHomeDatabaseVersion = 1;

  explicit SQLitePhoneHomeDatabase(const std::wstring& databasePath);
  ~SQLitePhoneHomeDatabase() override;

  // The live process-wide object, or a new one on the application manager's
  // configuration; empty when none could be made.
  static boost::shared_ptr<IPhoneHomeDatabase> PhoneHomeDatabase();

  void AddSyncBeginRecord() override;
  void AddSyncEndRecord(boost::posix_time::time_duration duration, std::int64_t fileCount,
                        std::int64_t folderCount) override;
  void AddAnalysisErrorRecord() override {}
  void AddServerErrorRecord(const std::exception& error) override;
  void AddFileXferError(bool upload, const std::exception& error, bool duringAnalysis) override;
  void AddLocalFileError(PhoneHomeFileErrorType type, bool duringAnalysis) override;
  int CurrentCycleErrors() override { return cycleErrors_; }
  std::int64_t SecondsSinceLastPhoneHome() override;
  std::wstring GenerateJSONDataLine(const std::wstring& workspaceID) override;
  bool PostReportClean() override;
  void RestoreStatsSummary() override;

  void CreateOrUpgradeDatabaseIfNeeded() override;

  // Reads the overview row, inserting (now, 0, 0, 0) when there is none;
  // true when a row was there. Logs and rethrows failures.
  virtual bool GetStatsSummary(int& lastCompleteCycle, int& errorCycles, int& cleanCycles);
  // Inserts one FILESYS-style row for the running cycle; status 0 is not
  // recorded. Throws on failure.
  virtual void AddCommonFormatError(const std::wstring& tag, PhoneHomeFileErrorType type,
                                    bool duringAnalysis, int status);

  // Loads the cycle counter from the file and clears the cycle error count.
  void InitControlData();
  // The number of cycles ended as this object counts them.
  int CycleCounter() const { return cycleCounter_; }

 private:
  // After a failed write: the counter follows the file again; a failure
  // to read it is logged and leaves the counter as it was.
  void ReloadCycleCounter() noexcept;
  std::int64_t CountEvents(const std::wstring& sql, const SQLValues& values);
  double AverageEvents(const std::wstring& sql);

  int cycleCounter_ = 0;
  int cycleErrors_ = 0;
};

}  // namespace ZEV
