#include "synccontrol/SynchronizationController.h"

#include <boost/make_shared.hpp>
#include <chrono>

#include "events/SynchronizationEventBroadcaster.h"
#include "filesync/IFileSynchronizationDelegate.h"
#include "filesync/IFolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IPreferences.h"
#include "foundation/ISynchronizationController.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/IFileSynchronizationContext.h"
#include "serverapi/RetryController.h"
#include "synccontrol/ISynchronizationControllerSession.h"
#include "synccontrol/SteadySynchronizationClock.h"
#include "synccontrol/SynchronizationEngine.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

namespace {

// A thread that does not reach its body within this time is given up on; the caller goes on.
constexpr std::chrono::seconds kStartHandshakeLimit(10);

bool Preference(const wchar_t* key, bool defaultValue) {
  return IPreferences::Instance()->GetBoolSetting(key, defaultValue);
}

}  // namespace

SynchronizationController::SynchronizationController(
    boost::shared_ptr<IFileSynchronizationContext> context,
    boost::shared_ptr<ISynchronizationControllerSession> session,
    boost::shared_ptr<ISynchronizationClock> clock)
    : TestHooks(*this),
      SyncContext(std::move(context)),
      OwningSession(std::move(session)),
      Clock(clock ? std::move(clock) : boost::make_shared<SteadySynchronizationClock>()) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"SynchronizationController constructed as workspace owner");
  const boost::shared_ptr<ILocalFileHierarchy> local = SyncContext->GetLocalFolders();
  if (const auto owned = boost::dynamic_pointer_cast<LocalFileHierarchy>(local)) {
    owned->SetWorkspaceOwner();
  }
  AbortCheck.reset(new AbortOperationCheck);
  Broadcaster.reset(new SynchronizationEventBroadcaster);
  Broadcaster->Initialize(SyncContext);
  // The strategy sees every event before any other listener.
  if (const auto strategy = SyncContext->GetFileTransferStrategy()) {
    Broadcaster->AddStatusListener(strategy);
  }
  Marshaller = ICrossThreadMarshaller::CreateInstance();
  if (SyncContext->IsRealTimeEventsEnabled()) {
    if (local) {
      local->AddFileChangeListener(this);
    }
    if (const auto remote = SyncContext->GetRemoteFolders()) {
      remote->AddFileChangeListener(this);
    }
  }
}

SynchronizationController::~SynchronizationController() {
  if (const auto local = SyncContext->GetLocalFolders()) {
    local->RemoveFileChangeListener(this);
  }
  if (const auto remote = SyncContext->GetRemoteFolders()) {
    remote->RemoveFileChangeListener(this);
  }
  // The delegates keep the last pass's listener, this controller's broadcaster, which holds
  // the context that holds them: give them the listener that holds nothing.
  if (const auto folderDelegate = SyncContext->GetFolderSynchronizationDelegate()) {
    folderDelegate->SetStatusListener(GetDefaultFileSynchronizationStatusListener());
  }
  if (const auto fileDelegate = SyncContext->GetFileSynchronizationDelegate()) {
    fileDelegate->SetStatusListener(GetDefaultFileSynchronizationStatusListener());
  }
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    running = Running;
  }
  // A thread that has left its body only has to return; one still running belongs to an owner
  // that did not stop it, and is let go rather than waited for.
  if (SyncThread.joinable()) {
    if (running || SyncThread.get_id() == std::this_thread::get_id()) {
      SyncThread.detach();
    } else {
      SyncThread.join();
    }
  }
}

void SynchronizationController::Start() {
  if (!IsPaused()) {
    PrivateStart();
  }
}

void SynchronizationController::PrivateStart() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"starting the synchronization controller");
  std::unique_lock<std::mutex> lock(StateMutex);
  if (Running) {
    return;
  }
  if (SyncThread.joinable()) {
    // It has left its body (Running is false) and takes no lock on its way out.
    if (SyncThread.get_id() == std::this_thread::get_id()) {
      SyncThread.detach();
    } else {
      SyncThread.join();
    }
  }
  const std::uint64_t signalBefore = StartSignal;
  SyncThread = std::thread([this] { Execute(); });
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Waiting for the bg thread");
  // The thread signals when it starts and when it ends, so a body that fails before it sets
  // Running cannot leave this wait hanging.
  if (!StartedCondition.wait_for(lock, kStartHandshakeLimit,
                                 [&] { return StartSignal != signalBefore; })) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine, L"The bg thread did not report its start");
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Start complete");
}

void SynchronizationController::Stop() {
  bool onThread = false;
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    if (!Running) {
      return;
    }
    StopRequested = true;
    onThread = ThreadId == std::this_thread::get_id();
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Notifying the sync thread to stop");
  NotifyAbort();
  // Server calls waiting to retry give up now instead of after their wait.
  RetryController::InterruptWaits();
  if (onThread) {
    return;  // the thread ends when it next checks the flag; it cannot wait for itself
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Waiting for the thread to finish");
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    ending = std::move(SyncThread);
  }
  if (ending.joinable()) {
    ending.join();
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Sync thread has stopped");
}

void SynchronizationController::Pause() {
  IPreferences::Instance()->SetSetting(WS::kSyncPaused, true);
  if (IsRunning()) {
    NotifyAbort();
  }
}

void SynchronizationController::Resume(bool userRequested) {
  if (userRequested) {
    IPreferences::Instance()->SetSetting(WS::kSyncPaused, false);
  }
  bool running = false;
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    if (userRequested) {
      SyncRequested = true;
    }
    running = Running;
  }
  if (running) {
    Wake();
  } else if (userRequested) {
    PrivateStart();
  }
}

bool SynchronizationController::IsRunning() {
  std::lock_guard<std::mutex> lock(StateMutex);
  return Running;
}

bool SynchronizationController::IsPaused() {
  std::lock_guard<std::mutex> lock(AbortMutex);
  return Preference(WS::kSyncPaused, false);
}

bool SynchronizationController::IsSynchronizing() {
  std::lock_guard<std::mutex> lock(SynchronizingMutex);
  return Synchronizing;
}

void SynchronizationController::SetIsSynchronizing(bool synchronizing) {
  std::lock_guard<std::mutex> lock(SynchronizingMutex);
  Synchronizing = synchronizing;
}

void SynchronizationController::SynchronizeNow(bool userRequested) {
  const bool forceFull = userRequested && Preference(L"ForceFullSyncOnSyncNow", false);
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    // Requests only ever add a full pass; the pass that takes it clears it.
    if (forceFull) {
      ForceFullSync = true;
    }
    if (userRequested) {
      SyncRequested = true;
    }
  }
  Resume(userRequested);
}

void SynchronizationController::FullSynchronizeNow() {
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    ForceFullSync = true;
    SyncRequested = true;
  }
  Resume(true);
}

void SynchronizationController::FilesChanged() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine, L"Files have changed on client");
  {
    std::lock_guard<std::mutex> lock(StateMutex);
    LastFileChange = Clock->NowMilliseconds();
  }
  if (!Preference(L"manualsync", false) && !IsPaused()) {
    SynchronizeNow(false);
  }
}

void SynchronizationController::NotifyAbort() {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Aborting the sync cycle...");
  std::lock_guard<std::mutex> lock(AbortMutex);
  AbortCheck->SetAborted(true);
  WakePending = true;
  WakeCondition.notify_all();
}

void SynchronizationController::Wake() {
  std::lock_guard<std::mutex> lock(AbortMutex);
  WakePending = true;
  WakeCondition.notify_all();
}

bool SynchronizationController::SyncThreadShouldStop() {
  std::lock_guard<std::mutex> lock(StateMutex);
  return StopRequested;
}

void SynchronizationController::AddStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  Broadcaster->AddStatusListener(std::move(listener));
}

void SynchronizationController::RemoveStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  Broadcaster->RemoveStatusListener(std::move(listener));
}

boost::shared_ptr<IFileSynchronizationContext>
SynchronizationController::GetSynchronizationContext() {
  return SyncContext;
}

boost::shared_ptr<SynchronizationController> SynchronizationController::Managed() {
  try {
    return boost::dynamic_pointer_cast<SynchronizationController>(
        AppManager()->GetSyncController());
  } catch (const ApplicationException&) {
    return nullptr;  // no application manager, or one without a controller
  }
}

}  // namespace ZEV
