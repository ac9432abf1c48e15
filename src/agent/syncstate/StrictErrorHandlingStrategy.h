#pragma once

#include "agent/syncstate/SyncErrorHandlingStrategy.h"

namespace ZEV {

// Not synchronised from the first error, abort, cancel, authentication
// failure or network failure of a pass until the next pass starts. Keeps no
// retry counts (they stay 0).
class StrictErrorHandlingStrategy : public SyncErrorHandlingStrategy {
 public:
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

 private:
  // The end of a pass that did not finish its work.
  void FailedPass();
};

}  // namespace ZEV
