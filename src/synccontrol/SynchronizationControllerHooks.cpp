// The scripted tests' hooks and the clean-up of temporary transfer files.

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/IPreferences.h"
#include "foundation/IUIController.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "synccontrol/SynchronizationController.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace ZEV {

namespace {

// The status item shows the pause state; there is none before the user interface exists.
void RefreshApplicationIcon() {
  // Declared outside the try, so that the handler covers only the lookup: an exception thrown by
  // the refresh itself still reaches the caller.
  boost::shared_ptr<IUIController> ui;
  try {
    ui = AppManager()->GetUIController();
  } catch (const ApplicationException&) {
    return;  // no application manager, or one without a user interface
  }
  if (ui) {
    ui->RefreshApplicationIcon();
  }
}

}  // namespace

SynchronizationController::SyncTest::SyncTest(SynchronizationController& owner) : Owner(owner) {}

// Reads and clears under one lock, so one request yields true once; a second call without a new
// request gets false.
bool SynchronizationController::SyncTest::ClearNeedFullCycle() {
  std::lock_guard<std::mutex> lock(NeedFullCycleMutex);
  const bool was = NeedFullCycle;
  NeedFullCycle = false;
  return was;
}

// Wakes nobody. With a pass in progress, RunLoop finds the flag after it and goes round again
// without waiting; a flag set earlier is cleared by RunPassRegion, as the pass about to start
// serves it.
bool SynchronizationController::SyncTest::SetNeedFullCycle() {
  std::lock_guard<std::mutex> lock(NeedFullCycleMutex);
  NeedFullCycle = true;
  return Owner.IsSynchronizing();
}

bool SynchronizationController::SyncTest::ManipulateSync(bool enable, bool notify, bool requestFull,
                                                         bool requestSync) {
  // True when the setting has to change: enable while paused, or disable while not paused. In the
  // other two cases neither the setting nor the icon is touched.
  if (enable == Owner.IsPaused()) {
    IPreferences::Instance()->SetSetting(WS::kSyncPaused, !enable);
    RefreshApplicationIcon();
  }
  {
    // The requests are recorded before Start or Wake below, so that the pass those calls bring
    // about finds them in DoSynchronization. They are kept even when enable is false.
    std::lock_guard<std::mutex> lock(Owner.StateMutex);
    if (requestFull) {
      Owner.ForceFullSync = true;
    }
    if (requestSync) {
      Owner.SyncRequested = true;
    }
  }
  if (!enable) {
    return false;  // a pass in progress goes on
  }
  if (!Owner.IsRunning()) {
    Owner.Start();
    return false;
  }
  // During a pass no wake is sent; the true result tells the caller that one was already under
  // way.
  const bool synchronizing = Owner.IsSynchronizing();
  if (!synchronizing && notify) {
    Owner.Wake();
  }
  return synchronizing;
}

void SynchronizationController::SyncTest::PauseSync(bool pause) {
  if (pause) {
    Owner.Pause();
    return;
  }
  // Lifting the pause here only writes the setting and refreshes the icon; unlike ManipulateSync,
  // it neither starts nor wakes the thread.
  IPreferences::Instance()->SetSetting(WS::kSyncPaused, false);
  RefreshApplicationIcon();
}

void SynchronizationController::DeleteTempFiles() {
  // Remembers that the pause was made here, so that a pause already in force on entry is still in
  // force on return.
  bool resume = false;
  if (!IsPaused()) {
    Pause();
    resume = true;
  }
  try {
    const boost::shared_ptr<IConfiguration> configuration = AppManager()->GetConfiguration();
    const std::wstring tempFolder = configuration->GetWorkspaceTempFolderspec();
    if (!tempFolder.empty()) {
      ZEVFS::DeleteFolder(tempFolder);
      // The folder's checks are remembered per process; gone now, it must be made again.
      ZEVFS::ForgetPrivateTempFolder();
      configuration->GetWorkspaceTempFolderspec();  // makes it again, empty
    }
    const std::wstring jobDatabase = configuration->GetWorkspaceFileJobDatabaseFilespec();
    if (!jobDatabase.empty()) {
      // The database object lives only in this block and is gone before Resume lets passes run
      // again.
      SQLiteFileTransferJobDatabase jobs(jobDatabase);
      jobs.ScrubErrors(0);
      jobs.ScrubResumeJobs();
    }
  } catch (const LocalFileAccessDeniedException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTaskbar,
                 L"Unable to purge temp folder and resumable jobs as a file in the temp directory "
                 L"is locked.");
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTaskbar,
                 L"Failed to purge temp folder and resumable jobs: " << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTaskbar,
                 L"Failed to purge temp folder and resumable jobs.");
  }
  if (resume) {
    Resume(true);
  }
}

}  // namespace ZEV
