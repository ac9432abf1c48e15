#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <exception>
#include <string>

#include "localdb/ITransactionalDatabase.h"
#include "statistics/PhoneHomeFileErrorType.h"

namespace ZEV {

// The usage statistics as the collection listener and the report see them:
// cycles begun and ended, errors recorded during a cycle, and the summary
// line with its clearing after a successful post.
//
// Thread contract: none of its own. The one process-wide object is used by
// the thread that registers the listener and then by the synchronisation
// thread, one call at a time.
class IPhoneHomeDatabase : public ITransactionalDatabase {
 public:
  // The recording operations log and swallow their own failures.
  virtual void AddSyncBeginRecord() = 0;
  virtual void AddSyncEndRecord(boost::posix_time::time_duration duration, std::int64_t fileCount,
                                std::int64_t folderCount) = 0;
  virtual void AddAnalysisErrorRecord() = 0;
  virtual void AddServerErrorRecord(const std::exception& error) = 0;
  virtual void AddFileXferError(bool upload, const std::exception& error, bool duringAnalysis) = 0;
  virtual void AddLocalFileError(PhoneHomeFileErrorType type, bool duringAnalysis) = 0;
  virtual int CurrentCycleErrors() = 0;
  // Throws ApplicationException "phone home cannt recall last phone home"
  // when the overview row is missing, and SQLite failures.
  virtual std::int64_t SecondsSinceLastPhoneHome() = 0;
  // Throws on failure.
  virtual std::wstring GenerateJSONDataLine(const std::wstring& workspaceID) = 0;
  // Clears the events and the per-report counters; logs its own failure.
  // True when the clean was committed.
  virtual bool PostReportClean() = 0;
  // Makes the overview row again when it is missing; throws on failure.
  virtual void RestoreStatsSummary() = 0;
};

}  // namespace ZEV
