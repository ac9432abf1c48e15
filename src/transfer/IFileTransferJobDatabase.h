#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "localdb/ITransactionalDatabase.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "transfer/FileTransferError.h"
#include "transfer/FileTransferJob.h"

namespace ZEV {

// filexferjob.db: the resume jobs and the failure records of file transfers,
// at most one of each per source file (a later write replaces the row).
// IDs are source file IDs; times are seconds since the Unix epoch.
class IFileTransferJobDatabase : public ITransactionalDatabase {
 public:
  ~IFileTransferJobDatabase() override = default;

  virtual void PostJob(const FileTransferJob& job) = 0;
  virtual void UpdateJobResumeInfo(const std::wstring& jobID, const std::wstring& batchID,
                                   const std::wstring& serverConnection) = 0;
  virtual void UpdateJobResumeInfo(const std::wstring& jobID, const std::wstring& tempFile) = 0;
  // Failures are logged and swallowed; an empty ID does nothing.
  virtual void DeleteJob(const std::wstring& sourceFileID) = 0;
  // Empty when there is no job.
  virtual boost::shared_ptr<FileTransferJob> FindJob(const std::wstring& jobID) = 0;
  // Whether the file has a job (by job ID, which is the file's ID) or a failure record: one
  // read where FindJob and FindError would take two, for the questions asked of every file.
  virtual bool HasJobOrError(const std::wstring& fileID) = 0;
  virtual void ScrubResumeJobs() = 0;
  // The temporary files that jobs hold, so that whoever scrubs or resets the
  // jobs can delete them and start-up can tell orphans apart.
  virtual std::vector<std::wstring> ListJobTempFiles() = 0;
  virtual void DebugDumpJobs(bool force) = 0;

  // A fresh record: count 1, stamped now, not held back.
  virtual void CreateError(const std::wstring& sourceFileID, EFileSynchronizationAction action) = 0;
  virtual boost::shared_ptr<FileTransferError> FindError(const std::wstring& sourceFileID) = 0;
  virtual void DeleteError(const std::wstring& sourceFileID) = 0;
  // Rows stamped at or before cutOff; every row for 0 or less.
  virtual void ScrubErrors(long long cutOff) = 0;
  virtual int GetErrorCount(const std::wstring& sourceFileID) = 0;
  // One more failure stamped now; the record's count is read back (0 when
  // the file has no row). Failures are logged and swallowed.
  virtual void IncrementError(FileTransferError* error) = 0;
  virtual void SetSkipTime(const std::wstring& sourceFileID, long long time) = 0;
  virtual void DebugDumpErrors(bool force) = 0;
};

}  // namespace ZEV
