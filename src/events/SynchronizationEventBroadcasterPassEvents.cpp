/*
 * Passes the events of a whole synchronization run, from its start through analysis to its end or
 * failure, on to the listeners. Each method gives FanOut a lambda that makes the call of the same
 * name on the target. Nothing here orders the events or makes one exclude another, so the sequence
 * is up to the caller.
 */
#include "events/SynchronizationEventBroadcaster.h"

// The events of the pass as a whole.
// Each event fans out through FanOut with its own signature text for the log.

namespace ZEV {

// The flag is handed on without being read, so its value has no effect on the fan-out itself.
void SynchronizationEventBroadcaster::OnSynchronizationStart(bool flag) {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationStart(bool)",
         [&](Listener& target) { target.OnSynchronizationStart(flag); });
}

// With no parameters to capture, the lambda depends on its target alone.
void SynchronizationEventBroadcaster::OnSynchronizationWillRestart() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationWillRestart()",
         [&](Listener& target) { target.OnSynchronizationWillRestart(); });
}

void SynchronizationEventBroadcaster::OnSynchronizationConnectedToServer() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationConnectedToServer()",
         [&](Listener& target) { target.OnSynchronizationConnectedToServer(); });
}

void SynchronizationEventBroadcaster::OnSynchronizationComplete() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationComplete()",
         [&](Listener& target) { target.OnSynchronizationComplete(); });
}

// Passes no exception, unlike OnSynchronizationAbort, so the event itself is all the target
// learns.
void SynchronizationEventBroadcaster::OnAuthenticationFailure() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnAuthenticationFailure()",
         [&](Listener& target) { target.OnAuthenticationFailure(); });
}

// The target sees the caller's exception object by reference; a listener that needs the message
// later must copy it.
void SynchronizationEventBroadcaster::OnSynchronizationAbort(const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationAbort("
      "const std::exception &)",
      [&](Listener& target) { target.OnSynchronizationAbort(error); });
}

// Does not raise OnSynchronizationAbort too, so a listener that cleans up after either must handle
// both.
void SynchronizationEventBroadcaster::OnSynchronizationCancelled() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSynchronizationCancelled()",
         [&](Listener& target) { target.OnSynchronizationCancelled(); });
}

void SynchronizationEventBroadcaster::OnInternetConnectionFailure() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnInternetConnectionFailure()",
         [&](Listener& target) { target.OnInternetConnectionFailure(); });
}

void SynchronizationEventBroadcaster::OnInternetTimeoutException() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnInternetTimeoutException()",
         [&](Listener& target) { target.OnInternetTimeoutException(); });
}

// Analysis has its own start and completion events, separate from those of the run.
void SynchronizationEventBroadcaster::OnSyncAnalysisStart() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSyncAnalysisStart()",
         [&](Listener& target) { target.OnSyncAnalysisStart(); });
}

void SynchronizationEventBroadcaster::OnSyncAnalysisComplete() {
  FanOut("virtual void ZEV::SynchronizationEventBroadcaster::OnSyncAnalysisComplete()",
         [&](Listener& target) { target.OnSyncAnalysisComplete(); });
}

}  // namespace ZEV
