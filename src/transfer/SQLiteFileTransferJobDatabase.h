#pragma once

#include <string>
#include <vector>

#include "localdb/SQLiteTransactionalDatabase.h"
#include "transfer/IFileTransferJobDatabase.h"

namespace ZEV {

// filexferjob.db, schema version 2. Every user (the transfer strategy, the
// purge of temporary files, the debug dumps) makes its own object and so its
// own connection; each statement is its own transaction and SQLite's busy
// wait arbitrates between connections.
//
// Thread contract: one thread at a time per object; no lock of its own.
class SQLiteFileTransferJobDatabase : public SQLiteTransactionalDatabase<IFileTransferJobDatabase> {
 public:
  explicit SQLiteFileTransferJobDatabase(const std::wstring& databasePath);

  void PostJob(const FileTransferJob& job) override;
  void UpdateJobResumeInfo(const std::wstring& jobID, const std::wstring& batchID,
                           const std::wstring& serverConnection) override;
  void UpdateJobResumeInfo(const std::wstring& jobID, const std::wstring& tempFile) override;
  void DeleteJob(const std::wstring& sourceFileID) override;
  boost::shared_ptr<FileTransferJob> FindJob(const std::wstring& jobID) override;
  bool HasJobOrError(const std::wstring& fileID) override;
  void ScrubResumeJobs() override;
  std::vector<std::wstring> ListJobTempFiles() override;
  void DebugDumpJobs(bool force) override;

  void CreateError(const std::wstring& sourceFileID, EFileSynchronizationAction action) override;
  boost::shared_ptr<FileTransferError> FindError(const std::wstring& sourceFileID) override;
  void DeleteError(const std::wstring& sourceFileID) override;
  void ScrubErrors(long long cutOff) override;
  int GetErrorCount(const std::wstring& sourceFileID) override;
  void IncrementError(FileTransferError* error) override;
  void SetSkipTime(const std::wstring& sourceFileID, long long time) override;
  void DebugDumpErrors(bool force) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;

  static std::wstring FileJobSelectAllStatement();
  static std::wstring FileErrorSelectAllStatement();

 private:
  // Runs a change statement; a failure is logged with the prefix and rethrown.
  void Execute(const std::wstring& sql, const SQLValues& values);
  template <class Row>
  void DumpTable(bool force, const wchar_t* header, const std::wstring& select, const wchar_t* none,
                 const wchar_t* failure);
};

// Local time as "%Y%b%d.%H:%M:%S", for the dumps.
std::wstring LoggableTime(long long time);

}  // namespace ZEV
