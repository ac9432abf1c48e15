#pragma once

#include <boost/shared_ptr.hpp>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/IFileHierarchyChangeListener.h"
#include "session/ISessionSynchronizationController.h"

namespace ZEV {

class AbortOperationCheck;
class AutoPool;
class ICrossThreadMarshaller;
class IFileSynchronizationContext;
class ISynchronizationClock;
class ISynchronizationControllerSession;
class SynchronizationEventBroadcaster;

// Owns the synchronisation thread of a signed-in session and decides when a pass runs: after
// local changes have been quiet for kQuietMilliseconds, on a request, on resumption, or when
// the context's retry interval runs out. Each pass is a new SynchronizationEngine over the
// context with the controller's abort check and event broadcaster. Failures of a pass start
// the next one at once, back off, sign in again silently, or end the thread (a configuration
// error or a session restart, which are handed to the main thread).
//
// The pause state is the preference "SyncPaused", so it outlives the process; a paused thread
// keeps waiting and skips its passes.
//
// Thread contract:
// - Any thread may call every public operation, except that Stop joins the thread and so must
//   not be awaited from inside a pass (on the synchronisation thread itself it only sets the
//   flags). FilesChanged runs on the file-event thread and only takes short locks.
// - Locks, always taken in this order: AbortMutex -> StateMutex -> the test hooks'
//   NeedFullCycleMutex -> SynchronizingMutex. None is held across a pass, a sign-in or a
//   server call.
//   - AbortMutex guards the abort flag's changes, WakePending, the pause read of IsPaused and
//     the thread's wait between passes (WakeCondition).
//   - StateMutex guards Running, StopRequested, ForceFullSync, SyncRequested, LastFileChange,
//     StartSignal and ThreadId (StartedCondition).
//   - SynchronizingMutex guards Synchronizing.
// - A wake-up is never lost: every notifier sets WakePending under AbortMutex before it
//   notifies, and the thread waits for that flag, not for the notification.
// - The owner calls Stop before releasing the controller; the thread runs on `this`.
class SynchronizationController : public ISessionSynchronizationController,
                                  public IFileHierarchyChangeListener {
 public:
  static constexpr std::int64_t kQuietMilliseconds = 2000;
  static constexpr std::int64_t kQuietRetestMilliseconds = 1000;
  // Changes that never pause hold passes back at most this long in a row.
  static constexpr std::int64_t kLongestHoldBackMilliseconds = 60000;
  // Immediate restarts in a row before the thread waits its retry interval.
  static constexpr int kMaxImmediateRestarts = 3;
  // The silent sign-in waits in slices of this length, a minute in all, so that a stop
  // request ends it within half a second.
  static constexpr std::uint32_t kSignInSliceMilliseconds = 500;
  static constexpr int kSignInSlices = 120;

  // The scripted tests' hooks into the loop.
  class SyncTest {
   public:
    explicit SyncTest(SynchronizationController& owner);
    // The flag as it was; clears it.
    bool ClearNeedFullCycle();
    // Sets the flag; answers whether a pass was running at that moment.
    bool SetNeedFullCycle();
    // Enables or disables synchronisation, records the requested flags, and with `enable`
    // wakes the waiting thread (`notify`) or starts a stopped one. True only when enabling
    // while a pass runs.
    bool ManipulateSync(bool enable, bool notify, bool requestFull, bool requestSync);
    // true: Pause(); false: clears the pause without waking the thread.
    void PauseSync(bool pause);

   private:
    SynchronizationController& Owner;
    bool NeedFullCycle = false;
    std::mutex NeedFullCycleMutex;  // guards NeedFullCycle
  };

  // session and clock may be given for tests; an empty clock means the steady clock.
  SynchronizationController(boost::shared_ptr<IFileSynchronizationContext> context,
                            boost::shared_ptr<ISynchronizationControllerSession> session,
                            boost::shared_ptr<ISynchronizationClock> clock = nullptr);
  // Unregisters the change listener; neither stops nor joins the thread.
  ~SynchronizationController() override;
  SynchronizationController(const SynchronizationController&) = delete;
  SynchronizationController& operator=(const SynchronizationController&) = delete;

  void Start() override;
  void Stop() override;
  void Pause() override;
  void Resume(bool userRequested) override;
  bool IsRunning() override;
  bool IsPaused() override;
  bool IsSynchronizing() override;
  void SynchronizeNow(bool userRequested) override;
  // Pauses, empties the temporary folder, clears the resumable jobs and transfer errors of the
  // job database, and resumes when it paused.
  void DeleteTempFiles() override;
  virtual void FullSynchronizeNow();
  void FilesChanged() override;
  void NotifyAbort();
  bool SyncThreadShouldStop() override;
  void AddStatusListener(boost::shared_ptr<IFileSynchronizationStatusListener> listener) override;
  void RemoveStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) override;
  boost::shared_ptr<IFileSynchronizationContext> GetSynchronizationContext();
  SyncTest& GetTestHooks() { return TestHooks; }

  // The application manager's controller as this class; empty when there is none.
  static boost::shared_ptr<SynchronizationController> Managed();

 private:
  enum class PassOutcome { kWait, kRestartNow, kEndThread };

  void PrivateStart();
  void Execute();
  // The loop of Execute; returns when the thread is to end.
  void RunLoop(AutoPool& pool);
  // One iteration's pass region with its failure handlers.
  PassOutcome RunPassRegion();
  PassOutcome SignInSilently(std::int64_t tokenNumber);
  // An immediate restart, unless there were too many in a row.
  PassOutcome RestartNow();
  void PostSessionRestart();
  void DoSynchronization();
  void SetIsSynchronizing(bool synchronizing);
  // Sets WakePending and wakes the waiting thread. REQUIRES: StateMutex not held.
  void Wake();
  // Counts a start or an end of the thread. REQUIRES: StateMutex held.
  void SignalStart();
  // Whether a pass must wait for quiet; REQUIRES: StateMutex held.
  bool HeldBackLocked(std::int64_t now);

  SyncTest TestHooks;
  std::thread SyncThread;
  bool Running = false;
  bool StopRequested = false;
  bool ForceFullSync = false;
  bool SyncRequested = false;
  bool Synchronizing = false;
  std::mutex SynchronizingMutex;
  std::mutex StateMutex;
  std::condition_variable_any StartedCondition;
  std::mutex AbortMutex;
  std::condition_variable_any WakeCondition;
  boost::shared_ptr<IFileSynchronizationContext> SyncContext;
  boost::shared_ptr<ISynchronizationControllerSession> OwningSession;
  boost::shared_ptr<AbortOperationCheck> AbortCheck;
  boost::shared_ptr<SynchronizationEventBroadcaster> Broadcaster;
  std::optional<std::int64_t> LastFileChange;  // milliseconds of Clock
  boost::shared_ptr<ICrossThreadMarshaller> Marshaller;
  boost::shared_ptr<ISynchronizationClock> Clock;

  bool WakePending = false;                   // guarded by AbortMutex
  std::uint64_t StartSignal = 0;              // threads that started or ended; StateMutex
  std::thread::id ThreadId;                   // the running thread's id; StateMutex
  std::optional<std::int64_t> HeldBackSince;  // thread only
  int ImmediateRestarts = 0;                  // thread only
  std::int64_t PassTokenNumber = 0;           // thread only
};

}  // namespace ZEV
