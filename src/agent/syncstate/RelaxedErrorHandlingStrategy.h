#pragma once

#include <atomic>
#include <cstdint>

#include <boost/function.hpp>

#include "agent/syncstate/SyncErrorHandlingStrategy.h"

namespace ZEV {

// Tolerates known transient errors: the workspace counts as synchronised
// until at least ErrorThreshold errors were counted and either
// CycleThreshold passes in a row have failed or more than TimeThreshold
// seconds have passed since the first of them ended. An error of a kind it
// does not know makes that one pass end not synchronised and clears the
// counting. Connection failures and time-outs fail a pass without being
// counted, so alone they never end the tolerance.
//
// The thresholds come from the preferences "ErrorTimeThreshold" (default
// 2400), "ErrorThreshold" (50) and "ErrorCycleThreshold" (10), read once by
// the constructor; a stored text that is not a whole number of the
// threshold's type gives that threshold its default, with one warning naming
// the key.
//
// Thread contract: as the base; the counters are atomic too, for readers on
// other threads. The clock is called on the synchronisation thread only.
class RelaxedErrorHandlingStrategy : public SyncErrorHandlingStrategy {
 public:
  // Seconds since the epoch.
  typedef boost::function<std::int64_t()> Clock;

  static constexpr std::int64_t kDefaultTimeThreshold = 2400;
  static constexpr int kDefaultErrorThreshold = 50;
  static constexpr int kDefaultCycleThreshold = 10;

  // Uses the system clock in whole seconds.
  RelaxedErrorHandlingStrategy();
  explicit RelaxedErrorHandlingStrategy(Clock clock);

  void OnSynchronizationStart(bool syncRequested) override;
  void OnSynchronizationConnectedToServer() override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& error) override;
  void OnSynchronizationCancelled() override;
  void OnInternetConnectionFailure() override;
  void OnInternetTimeoutException() override;
  void OnError(const std::exception& error) override;
  void OnSyncAnalysisStart() override {}
  void OnSyncAnalysisComplete() override {}
  void OnSyncTaskExecution() override;

  // Errors counted and failing passes in a row since the last reset.
  int GetErrorCount() const { return mErrorCount; }
  int GetFailingPasses() const { return mFailingPasses; }

  std::int64_t GetTimeThreshold() const { return mTimeThreshold; }
  int GetErrorThreshold() const { return mErrorThreshold; }
  int GetCycleThreshold() const { return mCycleThreshold; }

 private:
  // What an item error means for the pass.
  enum class ErrorKind { kIgnored, kCounted, kFatal };
  static ErrorKind Classify(const std::exception& error);

  // The flags every pass end clears.
  void EndOfPassFlags();
  void CountOneError();
  void PassEnd();
  void ResetWith(bool synched);

  Clock mClock;
  std::atomic<std::int64_t> mFirstErrorTime{0};  // end of the first failing pass of the run; 0 none
  std::atomic<bool> mErrorThisPass{false};
  std::atomic<int> mFailingPasses{0};
  std::atomic<int> mErrorCount{0};
  std::int64_t mTimeThreshold = kDefaultTimeThreshold;
  int mErrorThreshold = kDefaultErrorThreshold;
  int mCycleThreshold = kDefaultCycleThreshold;
  std::atomic<bool> mFatal{false};  // the pass met an error of an unknown kind
};

}  // namespace ZEV
