/*
 * Keeps the state flags of a synchronisation pass without any tolerance: mSynched is true from the
 * start of a pass until the first failure, and the next start sets it again. Completion leaves
 * mSynched alone, so a pass that finishes after an item error still ends not synchronised.
 */
#include "agent/syncstate/StrictErrorHandlingStrategy.h"

namespace ZEV {

void StrictErrorHandlingStrategy::OnSynchronizationStart(bool syncRequested) {
  mSyncing = syncRequested;
  mSynched = true;
}

void StrictErrorHandlingStrategy::OnSynchronizationConnectedToServer() {
  mConnectionFailure = false;
  mTimeout = false;
}

void StrictErrorHandlingStrategy::OnSynchronizationComplete() {
  mSyncing = false;
  mConnectionFailure = false;
  mTimeout = false;
}

void StrictErrorHandlingStrategy::FailedPass() {
  mSyncing = false;
  mSynched = false;
  mConnectionFailure = false;
  mTimeout = false;
}

void StrictErrorHandlingStrategy::OnAuthenticationFailure() { FailedPass(); }

void StrictErrorHandlingStrategy::OnSynchronizationAbort(const std::exception&) { FailedPass(); }

void StrictErrorHandlingStrategy::OnSynchronizationCancelled() { FailedPass(); }

// FailedPass is not used, because mConnectionFailure has to outlast the pass, until a connection
// succeeds or a later pass ends otherwise.
void StrictErrorHandlingStrategy::OnInternetConnectionFailure() {
  mSyncing = false;
  mSynched = false;
  mConnectionFailure = true;
}

void StrictErrorHandlingStrategy::OnInternetTimeoutException() {
  mSyncing = false;
  mSynched = false;
  mTimeout = true;
}

void StrictErrorHandlingStrategy::OnError(const std::exception&) { mSynched = false; }

void StrictErrorHandlingStrategy::OnSyncTaskExecution() { mSyncing = true; }

}  // namespace ZEV
