// The synchronisation thread: its loop, one pass, and the failure policy between passes.

#include "events/SynchronizationEventBroadcaster.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/ThreadAbortCheck.h"
#include "serverapi/IFileSynchronizationContext.h"
#include "synccontrol/ISynchronizationClock.h"
#include "synccontrol/ISynchronizationControllerSession.h"
#include "synccontrol/SynchronizationController.h"
#include "synccontrol/SynchronizationEngine.h"

namespace ZEV {

namespace {

constexpr const wchar_t* kExecuteSignature = L"void ZEV::SynchronizationController::Execute()";

}  // namespace

void SynchronizationController::SignalStart() {
  // REQUIRES: StateMutex held by the caller's scope; the waiters are notified after it.
  ++StartSignal;
}

// Publishes the thread's state around RunLoop. Running and ThreadId change together under
// StateMutex, and both the start and the end raise StartSignal, so a waiter is also released when
// the loop ends at once.
void SynchronizationController::Execute() {
  AutoPool pool;
  try {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Starting background sync thread");
    {
      // The first pass serves every request made so far, a stop's wake-up included.
      std::lock_guard<std::mutex> lock(AbortMutex);
      WakePending = false;
    }
    {
      std::lock_guard<std::mutex> lock(StateMutex);
      Running = true;
      StopRequested = false;
      ThreadId = std::this_thread::get_id();
      SignalStart();
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Notifying that sync thread has started");
    StartedCondition.notify_all();
    RunLoop(pool);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"sync thread Standard exception in " << kExecuteSignature << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"sync thread Unhandled exception in " << kExecuteSignature);
  }
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    Running = false;
    ThreadId = std::thread::id();
    SignalStart();
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"sync thread stopped loop");
  }
  StartedCondition.notify_all();
}

// Each round runs a pass unless files are still changing, reports home, then sleeps until a wake
// or the deadline. A stop request is noticed at the loop condition, which is why the branches
// below can simply continue.
void SynchronizationController::RunLoop(AutoPool& pool) {
  while (!SyncThreadShouldStop()) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Starting sync thread loop");
    bool heldBack = false;
    {
      std::lock_guard<std::mutex> lock(StateMutex);
      heldBack = HeldBackLocked(Clock->NowMilliseconds());
    }
    if (!heldBack) {
      const PassOutcome outcome = RunPassRegion();
      if (outcome == PassOutcome::kEndThread) {
        return;
      }
      // An immediate restart skips the report and the wait; RestartNow limits how often this can
      // happen in a row.
      if (outcome == PassOutcome::kRestartNow) {
        continue;
      }
    }
    pool.drain();
    // A pass aborted by Stop sends nothing; one aborted by Pause still may.
    if (!AbortCheck->IsAborted() || IsPaused()) {
      OwningSession->PhoneHome();
    }
    if (SyncThreadShouldStop()) {
      pool.drain();
      continue;
    }
    if (TestHooks.ClearNeedFullCycle()) {
      continue;  // a test asked for another cycle during the pass
    }
    // Read after the pass, because RunPassRegion may just have reset or degraded it.
    const unsigned long long retry = SyncContext->GetRetryTimeOut();
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                 L"Sync thread waiting for up to " << retry << L"ms");
    {
      // WakePending is not cleared while a pass runs, so a wake that arrived then is still pending
      // here and is not lost. The deadline is absolute: with the clock at 5000 and a retry of
      // 60000 it is 65000, while a held-back round uses the shorter-lived retest interval instead.
      std::unique_lock<std::mutex> lock(AbortMutex);
      const std::int64_t wait =
          heldBack ? kQuietRetestMilliseconds : static_cast<std::int64_t>(retry);
      const bool woken = Clock->WaitUntil(WakeCondition, lock, Clock->NowMilliseconds() + wait,
                                          [this] { return WakePending; });
      WakePending = false;
      // A wake counts as a sync request unless a test's full-cycle flag explains it. On a timeout
      // the flag is not even read and stays for RunPassRegion. StateMutex is taken here with
      // AbortMutex held, so no code may take the two in the opposite order.
      if (woken && !TestHooks.ClearNeedFullCycle()) {
        std::lock_guard<std::mutex> state(StateMutex);
        SyncRequested = true;
      }
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"Sync thread done waiting ("
                       << (woken ? L"non-timeout event" : L"timer expired")
                       << L"), initiating sync cycle");
    }
    pool.drain();
  }
}

// Needs StateMutex held. The comparison is strict: if the quiet time were 2000, a change at 10000
// would hold passes back up to and including 12000 and release them at 12001. HeldBackSince marks
// the first refusal of a run, not the last change, so further changes cannot extend the limit.
bool SynchronizationController::HeldBackLocked(std::int64_t now) {
  if (!LastFileChange || *LastFileChange + kQuietMilliseconds < now) {
    HeldBackSince.reset();
    return false;
  }
  if (!HeldBackSince) {
    HeldBackSince = now;
  }
  if (now - *HeldBackSince >= kLongestHoldBackMilliseconds) {
    // Changes that never pause must not hold every pass back.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Files keep changing; synchronizing without waiting for quiet");
    // Starts the count afresh: if changes go on, the next round is held back again for a new full
    // period.
    HeldBackSince.reset();
    return false;
  }
  return true;
}

// Turns the way a pass ended into what RunLoop does next. The specific handlers must stay ahead of
// the std::exception one, which would otherwise take those derived from it. Anything not derived
// from std::exception passes through to Execute and ends the thread.
SynchronizationController::PassOutcome SynchronizationController::RunPassRegion() {
  try {
    if (SyncContext->IsSynchronizationEnabled()) {
      TestHooks.ClearNeedFullCycle();
      // Taken before the pass, so that SignInSilently reports the token that was current when the
      // pass began, even if it has been replaced since.
      PassTokenNumber = OwningSession->CurrentTokenNumber();
      DoSynchronization();
      SyncContext->ResetRetryTimeOut();
      ImmediateRestarts = 0;
    }
    return PassOutcome::kWait;
  } catch (const RestartSyncException&) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Sync thread caught RestartSyncException: restarting sync thread loop");
    return RestartNow();
  } catch (const ConfigurationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Sync thread caught ConfigurationException: shutting down thread" << e);
    // The lambda holds its own reference to the session and does not capture this, so it does not
    // depend on the controller when the main thread runs it.
    const boost::shared_ptr<ISynchronizationControllerSession> session = OwningSession;
    const IConfiguration::Status status = e.GetConfigStatus();
    Marshaller->CallInMainThread(
        [session, status] { session->OnWorkspaceConfigurationError(status); });
    return PassOutcome::kEndThread;
  } catch (const AuthenticationLoopingException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Sync thread caught DSCLoopingException: resetting retry timeout. " << e);
    SyncContext->ResetRetryTimeOut();
    return PassOutcome::kWait;
  } catch (const AuthenticationFailedException& e) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kSyncEngine,
        L"Sync thread caught AuthenticationFailedException Attempting to login silently: " << e);
    return SignInSilently(PassTokenNumber);
  } catch (const InternetTimeout& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Sync thread caught InternetTimeout: degrading retry timout" << e);
    SyncContext->DegradeRetryTimeOut();
    return PassOutcome::kWait;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"Sync thread caught standard exception in " << kExecuteSignature << e);
    return PassOutcome::kWait;
  }
}

SynchronizationController::PassOutcome SynchronizationController::RestartNow() {
  // The count goes back to zero only when DoSynchronization returns normally. With a limit of 3,
  // restarts one to three are immediate and the fourth waits; later ones wait as well until then.
  if (++ImmediateRestarts <= kMaxImmediateRestarts) {
    return PassOutcome::kRestartNow;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
               L"Sync thread restarted " << kMaxImmediateRestarts
                                         << L" times in a row; waiting the retry interval");
  return PassOutcome::kWait;
}

// Results 0 and 3 run the pass again through RestartNow; the rest post a session restart and end
// this thread. A stop request ends the thread without posting one.
SynchronizationController::PassOutcome SynchronizationController::SignInSilently(
    std::int64_t tokenNumber) {
  try {
    if (!IPreferences::Instance()->GetBoolSetting(L"UseSilentReauth", true)) {
      PostSessionRestart();
      return PassOutcome::kEndThread;
    }
    // In slices, so that a stop request ends the wait within one slice.
    int result = 4;
    for (int slice = 0; slice < kSignInSlices && result == 4; ++slice) {
      if (SyncThreadShouldStop()) {
        return PassOutcome::kEndThread;
      }
      result = OwningSession->RequestLoginWithWait(kSignInSliceMilliseconds, false, tokenNumber);
    }
    switch (result) {
      case 0:
      case 3:
        return RestartNow();
      case 4:
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                     L"SynchronizationController::Execute: unexpected timeout on wait");
        break;
      default:
        break;
    }
    PostSessionRestart();
    return PassOutcome::kEndThread;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kSyncEngine,
        L"Sync thread exception attempting to reauthenticate: " << e << L" Restarting session");
    const boost::shared_ptr<ISynchronizationControllerSession> session = OwningSession;
    Marshaller->CallInMainThread([session] { session->RestartSession(); });
    return PassOutcome::kEndThread;
  }
}

void SynchronizationController::PostSessionRestart() {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"Sync thread authentication failure after silent login. Restarting session");
  const boost::shared_ptr<ISynchronizationControllerSession> session = OwningSession;
  Marshaller->CallInMainThread([session] { session->RestartSession(); });
}

void SynchronizationController::DoSynchronization() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Sync thread started Sync");
  {
    // Clears the abort left by an earlier stop or pause; otherwise this pass would be cancelled as
    // soon as it checked.
    std::lock_guard<std::mutex> lock(AbortMutex);
    AbortCheck->SetAborted(false);
  }
  // A Stop that came before the flag was cleared would go unheard by this pass.
  if (SyncThreadShouldStop() || IsPaused()) {
    return;
  }
  SetIsSynchronizing(true);
  try {
    // Server calls of the pass give up their waits for answers and sign-ins on an abort.
    const ThreadAbortCheck abortScope(AbortCheck);
    SynchronizationEngine engine(SyncContext);
    // Both setters pass their object on to the delegates, so they must come before SynchronizeAll.
    engine.SetAbortCheck(AbortCheck);
    engine.SetStatusListener(Broadcaster);
    bool forceFull = false;
    bool syncRequested = false;
    {
      // Both requests are taken and cleared in one step before the work starts. One made during
      // the pass sets its flag again and is left for the next pass.
      std::lock_guard<std::mutex> lock(StateMutex);
      forceFull = ForceFullSync;
      syncRequested = SyncRequested;
      ForceFullSync = false;
      SyncRequested = false;
    }
    engine.SynchronizeAll(forceFull, syncRequested);
  } catch (...) {
    // The flag must drop on failure too, or IsSynchronizing would go on reporting a pass. The
    // rethrow leaves the choice of outcome to RunPassRegion.
    SetIsSynchronizing(false);
    throw;
  }
  SetIsSynchronizing(false);
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Sync thread completed Sync");
}

}  // namespace ZEV
