#pragma once

#include <atomic>
#include <exception>

namespace ZEV {

// Turns the whole-pass events and the per-item errors of synchronisation into
// what the status item shows: whether a pass is working, whether the
// workspace counts as synchronised, whether the network answers, and how many
// passes in a row failed to connect or timed out. Two rules exist: strict
// and relaxed (the subclasses). The events carry the arguments of the
// synchronisation events of the same name; OnError takes the exception of a
// failed item operation and OnSyncTaskExecution marks the first real work of
// a pass.
//
// Thread contract: events come from the synchronisation thread only; the
// readers may be called on any thread (the main thread's menu and status
// item, scripting commands). Every field that a reader sees is atomic, so a
// reader never sees a torn value; it may see a pass's event half applied
// (say the failure flag cleared but the retry count not yet), which the next
// event settles. The strategy throws nothing.
class SyncErrorHandlingStrategy {
 public:
  SyncErrorHandlingStrategy() = default;
  SyncErrorHandlingStrategy(const SyncErrorHandlingStrategy&) = delete;
  SyncErrorHandlingStrategy& operator=(const SyncErrorHandlingStrategy&) = delete;
  virtual ~SyncErrorHandlingStrategy() = default;

  virtual void OnSynchronizationStart(bool syncRequested) = 0;
  virtual void OnSynchronizationConnectedToServer() = 0;
  virtual void OnSynchronizationComplete() = 0;
  virtual void OnAuthenticationFailure() = 0;
  virtual void OnSynchronizationAbort(const std::exception& error) = 0;
  virtual void OnSynchronizationCancelled() = 0;
  virtual void OnInternetConnectionFailure() = 0;
  virtual void OnInternetTimeoutException() = 0;
  virtual void OnError(const std::exception& error) = 0;
  virtual void OnSyncAnalysisStart() = 0;
  virtual void OnSyncAnalysisComplete() = 0;
  virtual void OnSyncTaskExecution() = 0;

  bool IsSyncing() const { return mSyncing; }
  bool IsSynched() const { return mSynched; }
  bool IsNetworkTimeout() const { return mTimeout; }
  bool IsNetworkAvailable() const { return !mConnectionFailure && mConnectionRetries == 0; }
  int GetConnectionRetries() const { return mConnectionRetries; }
  int GetTimeoutRetries() const { return mTimeoutRetries; }

 protected:
  std::atomic<bool> mSyncing{false};
  std::atomic<bool> mSynched{true};
  std::atomic<bool> mConnectionFailure{false};  // the last pass failed to connect
  std::atomic<bool> mTimeout{false};            // the last pass timed out
  std::atomic<int> mConnectionRetries{0};       // passes in a row that failed to connect
  std::atomic<int> mTimeoutRetries{0};          // passes in a row that timed out
};

}  // namespace ZEV
