// ctest-label: component
// The synchronisation controller: when passes run (quiet changes, requests, the retry
// interval), pause and resume, the failure policy between passes, the scripted tests' hooks
// and the clean-up of temporary files. The clock is the test's; nothing sleeps for time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ControllerFixture.h"
#include "foundation/Exceptions.h"
#include "support/LogLines.h"
#include "transfer/FileTransferJob.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace ZEVTest {
namespace {

using Entries = std::vector<std::string>;

class SynchronizationControllerTest : public ControllerFixture {
 protected:
  void SetPreference(const wchar_t* key, bool value) {
    ZEV::IPreferences::Instance()->SetSetting(key, value);
  }
  bool Paused() {
    return ZEV::IPreferences::Instance()->GetBoolSetting(ZEV::WS::kSyncPaused, false);
  }
  // The last pass's first server update and start event.
  std::string Last(const std::string& prefix) {
    const Entries entries = journal_.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) {
        return *it;
      }
    }
    return "none";
  }
};

// A request that arrives after a pass has taken its flags and before the thread waits is not
// lost: the next pass starts at once, although the clock never moves.
TEST_F(SynchronizationControllerTest, RequestJustBeforeTheWaitStartsAPassAtOnce) {
  StartAndSettle();
  const int waits = clock_->Waits();
  // Raised on the synchronisation thread at the very end of the pass.
  class RequestOnComplete : public ZEV::IFileSynchronizationStatusListener {
   public:
    explicit RequestOnComplete(ZEV::SynchronizationController& c) : controller(c) {}
    void OnSynchronizationComplete() override {
      if (!done.exchange(true)) {
        controller.SynchronizeNow(true);
      }
    }
    ZEV::SynchronizationController& controller;
    std::atomic<bool> done{false};
  };
  auto requester = boost::make_shared<RequestOnComplete>(*controller_);
  controller_->AddStatusListener(requester);
  controller_->SynchronizeNow(true);
  ASSERT_TRUE(WaitFor([&] { return Passes() == 3; }));
  WaitUntilWaiting(waits + 1);
  EXPECT_EQ(3, Passes());
  controller_->RemoveStatusListener(requester);
}

TEST_F(SynchronizationControllerTest, QuietPeriodTable) {
  SetPreference(L"manualsync", true);  // changes move the time only; the timer starts passes
  StartAndSettle();
  struct Row {
    std::int64_t changedBefore;  // milliseconds before the timer's deadline
    bool passRuns;
  };
  const Row rows[] = {{1999, false}, {2001, true}, {2000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.changedBefore);
    // A pass held back earlier leaves a retest pending; start from a plain retry wait.
    const int passesBefore = Passes();
    const int waits = clock_->Waits();
    const std::int64_t deadline = *clock_->Deadline();
    clock_->Set(deadline - row.changedBefore);
    controller_->FilesChanged();
    clock_->Set(deadline);
    WaitUntilWaiting(waits);
    if (row.passRuns) {
      EXPECT_EQ(passesBefore + 1, Passes());
      EXPECT_EQ(deadline + 120000, *clock_->Deadline());
    } else {
      EXPECT_EQ(passesBefore, Passes());
      // Retested after a second, not after the retry interval.
      EXPECT_EQ(deadline + 1000, *clock_->Deadline());
      // Once quiet, the retest runs the pass.
      const int retestWaits = clock_->Waits();
      clock_->Advance(1000);
      WaitUntilWaiting(retestWaits);
      EXPECT_EQ(passesBefore + 1, Passes());
    }
  }
}

TEST_F(SynchronizationControllerTest, ChangesThatNeverPauseStillGetAPassWithinAMinute) {
  StartAndSettle();
  const int passesBefore = Passes();
  const std::int64_t start = clock_->NowMilliseconds();
  std::int64_t passedAt = -1;
  for (int step = 0; step < 200 && passedAt < 0; ++step) {
    const int waits = clock_->Waits();
    controller_->FilesChanged();
    WaitUntilWaiting(waits);
    if (Passes() > passesBefore) {
      passedAt = clock_->NowMilliseconds() - start;
    }
    clock_->Advance(500);
  }
  EXPECT_GE(passedAt, 60000);
  EXPECT_LE(passedAt, 61000);
}

TEST_F(SynchronizationControllerTest, FullPassRequestSurvivesALaterChange) {
  StartAndSettle();
  HoldNextPass();
  controller_->SynchronizeNow(false);
  ASSERT_TRUE(WaitFor([&] { return inPass_.load(); }));
  controller_->FullSynchronizeNow();
  controller_->FilesChanged();
  const int waits = clock_->Waits();
  release_ = true;
  WaitUntilWaiting(waits);  // held back: the change is not quiet yet
  clock_->Advance(2001);
  ASSERT_TRUE(WaitFor([&] { return journal_.Count("ResetFileTracking") == 1; }));
  EXPECT_EQ("remote Update(full)", Last("remote Update"));
  EXPECT_EQ("OnSynchronizationStart(requested)", Last("OnSynchronizationStart"));
}

TEST_F(SynchronizationControllerTest, SynchronizeNowFollowsForceFullSyncOnSyncNow) {
  StartAndSettle();
  struct Row {
    bool forceOnSyncNow;
    const char* update;
  };
  const Row rows[] = {{false, "remote Update(changes)"}, {true, "remote Update(full)"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.forceOnSyncNow);
    SetPreference(L"ForceFullSyncOnSyncNow", row.forceOnSyncNow);
    const int passes = Passes();
    const int waits = clock_->Waits();
    controller_->SynchronizeNow(true);
    WaitUntilWaiting(waits);
    ASSERT_EQ(passes + 1, Passes());
    EXPECT_EQ(row.update, Last("remote Update"));
    EXPECT_EQ("OnSynchronizationStart(requested)", Last("OnSynchronizationStart"));
  }
  // A pass the timer starts is not a requested one.
  const int waits = clock_->Waits();
  clock_->Advance(120000);
  WaitUntilWaiting(waits);
  EXPECT_EQ("OnSynchronizationStart", Last("OnSynchronizationStart"));
}

TEST_F(SynchronizationControllerTest, PauseResumeAndStop) {
  SetPreference(ZEV::WS::kSyncPaused, true);
  controller_->Start();
  EXPECT_FALSE(controller_->IsRunning());
  controller_->Resume(true);
  EXPECT_TRUE(controller_->IsRunning());
  EXPECT_FALSE(Paused());
  WaitUntilWaiting();
  EXPECT_EQ(1, Passes());
  EXPECT_EQ("OnSynchronizationStart(requested)", Last("OnSynchronizationStart"));

  // Pause during a pass: the pass ends aborted, the statistics are still asked for.
  BlockNextPassUntilAborted();
  int waits = clock_->Waits();
  const int reports = session_fake_->phoneHomes;
  controller_->SynchronizeNow(true);
  ASSERT_TRUE(WaitFor([&] { return inPass_.load(); }));
  EXPECT_TRUE(controller_->IsSynchronizing());
  controller_->Pause();
  WaitUntilWaiting(waits);
  EXPECT_EQ(1, journal_.Count("OnSynchronizationCancelled"));
  EXPECT_FALSE(controller_->IsSynchronizing());
  EXPECT_GE(session_fake_->phoneHomes, reports + 1);
  EXPECT_TRUE(controller_->IsRunning());

  // Paused, the thread skips its passes.
  waits = clock_->Waits();
  const int passes = Passes();
  clock_->Advance(120000);
  WaitUntilWaiting(waits);
  EXPECT_EQ(passes, Passes());

  // Stop during a pass: no statistics for that iteration, and the thread ends.
  controller_->Resume(true);
  BlockNextPassUntilAborted();
  controller_->SynchronizeNow(true);
  ASSERT_TRUE(WaitFor([&] { return inPass_.load(); }));
  const int reportsBeforeStop = session_fake_->phoneHomes;
  controller_->Stop();
  EXPECT_FALSE(controller_->IsRunning());
  EXPECT_EQ(reportsBeforeStop, session_fake_->phoneHomes);
  EXPECT_TRUE(controller_->SyncThreadShouldStop());
  controller_->Stop();  // a second Stop returns at once
}

TEST_F(SynchronizationControllerTest, RestartsRunFourTimesInARowThenWait) {
  script_.ThrowAlways("AnalyzeFolders", [] { throw ZEV::RestartSyncException(); });
  StartAndSettle();
  EXPECT_EQ(4, Passes());
  EXPECT_EQ(4, journal_.Count("OnSynchronizationWillRestart"));
  // A pass that ends normally lets the next restarts through at once again.
  script_.Reset();
  int waits = clock_->Waits();
  clock_->Advance(120000);
  WaitUntilWaiting(waits);
  EXPECT_EQ(5, Passes());
  script_.ThrowAlways("AnalyzeFolders", [] { throw ZEV::RestartSyncException(); });
  waits = clock_->Waits();
  controller_->SynchronizeNow(true);
  WaitUntilWaiting(waits);
  EXPECT_EQ(9, Passes());
}

// A server that refuses every token: each silent sign-in fails softly, and the thread waits
// after a few immediate tries instead of spinning. It asks with the token its pass used.
TEST_F(SynchronizationControllerTest, RefusedTokensNeverLoopWithoutWaits) {
  struct Row {
    int answer;
  };
  for (const Row row : {Row{0}, Row{3}}) {
    SCOPED_TRACE(row.answer);
    journal_.Clear();
    session_fake_->loginAnswer = row.answer;
    session_fake_->logins = 0;
    script_.ThrowAlways("remote Update(changes)", [] {
      throw ZEV::AuthenticationFailedException(401, ZEV::AUTHENTICATIONFAILEDEXCEPTION);
    });
    const int waits = clock_->Waits();
    if (controller_->IsRunning()) {
      controller_->SynchronizeNow(true);
    } else {
      controller_->Start();
    }
    WaitUntilWaiting(waits);
    EXPECT_EQ(4, journal_.Count("OnAuthenticationFailure"));
    EXPECT_EQ(4, session_fake_->logins);
    EXPECT_EQ(7, session_fake_->lastLoginToken);
    EXPECT_FALSE(session_fake_->loginWindow);
    EXPECT_TRUE(controller_->IsRunning());
    script_.Reset();
    // A normal pass resets the count.
    const int normalWaits = clock_->Waits();
    controller_->SynchronizeNow(true);
    WaitUntilWaiting(normalWaits);
  }
}

TEST_F(SynchronizationControllerTest, StopDuringAPendingSignInEndsTheWait) {
  session_fake_->blockLogins = true;
  script_.ThrowAt("remote Update(changes)", [] {
    throw ZEV::AuthenticationFailedException(401, ZEV::AUTHENTICATIONFAILEDEXCEPTION);
  });
  controller_->Start();
  ASSERT_TRUE(WaitFor([&] { return session_fake_->logins >= 2; }));  // the slices repeat
  controller_->Stop();
  // The stop is noticed between slices, long before the sign-in would give up.
  EXPECT_LT(session_fake_->logins.load(), ZEV::SynchronizationController::kSignInSlices / 2);
  EXPECT_FALSE(controller_->IsRunning());
  EXPECT_EQ(0, session_fake_->restarts);
}

// What the thread does after each kind of failure of a pass.
TEST_F(SynchronizationControllerTest, FailureHandlerRows) {
  StartAndSettle();
  {
    SCOPED_TRACE("two time-outs degrade, then reach the maximum; a normal pass resets");
    const unsigned long long expected[][2] = {{180000, 600000}, {600000, 600000}};
    for (const auto& range : expected) {
      script_.ThrowAt("remote Update(changes)",
                      [] { throw ZEV::InternetTimeout(L"test", 12002, ZEV::INTERNETTIMEOUT); });
      const int waits = clock_->Waits();
      controller_->SynchronizeNow(true);
      WaitUntilWaiting(waits);
      EXPECT_GE(context_->GetRetryTimeOut(), range[0]);
      EXPECT_LE(context_->GetRetryTimeOut(), range[1]);
    }
    const int waits = clock_->Waits();
    controller_->SynchronizeNow(true);
    WaitUntilWaiting(waits);
    EXPECT_EQ(120000u, context_->GetRetryTimeOut());
  }
  {
    SCOPED_TRACE("sign-in loop detected: the interval goes back to its default");
    context_->DegradeRetryTimeOut();
    script_.ThrowAt("AnalyzeFolders", [] { throw ZEV::AuthenticationLoopingException(); });
    LogLines log;
    const int waits = clock_->Waits();
    controller_->SynchronizeNow(true);
    WaitUntilWaiting(waits);
    EXPECT_EQ(120000u, context_->GetRetryTimeOut());
    EXPECT_EQ(1u, log.Containing("Sync thread caught DSCLoopingException: resetting retry "
                                 "timeout. ")
                      .size());
  }
  {
    SCOPED_TRACE("a non-standard exception ends the thread; Resume(true) starts a new one");
    script_.ThrowAt("AnalyzeFolders", [] { throw 42; });
    LogLines log;
    controller_->SynchronizeNow(true);
    ASSERT_TRUE(WaitFor([&] { return !controller_->IsRunning(); }));
    EXPECT_EQ(1u, log.Containing("sync thread Unhandled exception in void "
                                 "ZEV::SynchronizationController::Execute()")
                      .size());
    const int passes = Passes();
    const int waits = clock_->Waits();
    controller_->Resume(true);
    EXPECT_TRUE(controller_->IsRunning());
    WaitUntilWaiting(waits);
    EXPECT_EQ(passes + 1, Passes());
  }
  {
    SCOPED_TRACE("a configuration error is posted once and ends the thread");
    std::filesystem::remove_all(userFolder_);
    LogLines log;
    controller_->SynchronizeNow(true);
    ASSERT_TRUE(WaitFor([&] { return !controller_->IsRunning(); }));
    EXPECT_EQ(0, session_fake_->configurationErrors);  // it belongs to the main thread
    loop_->RunPending();
    EXPECT_EQ(1, session_fake_->configurationErrors);
    EXPECT_EQ(ZEV::IConfiguration::AdminFolderWithoutUserFolder,
              session_fake_->configurationStatus);
    EXPECT_EQ(1u, log.Containing("Sync thread caught ConfigurationException: shutting down "
                                 "thread")
                      .size());
  }
}

TEST_F(SynchronizationControllerTest, SignInAnswersThatRestartTheSession) {
  struct Row {
    const char* name;
    bool silent;
    int answer;
    const char* line;
  };
  const Row rows[] = {
      {"silent sign-in off", false, 0, ""},
      {"credentials refused", true, 2, ""},
      {"every slice timed out", true, 4,
       "SynchronizationController::Execute: unexpected timeout on wait"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetPreference(L"UseSilentReauth", row.silent);
    session_fake_->loginAnswer = row.answer;
    session_fake_->logins = 0;
    const int restarts = session_fake_->restarts;
    script_.ThrowAt("remote Update(changes)", [] {
      throw ZEV::AuthenticationFailedException(401, ZEV::AUTHENTICATIONFAILEDEXCEPTION);
    });
    LogLines log;
    controller_->Start();
    ASSERT_TRUE(WaitFor([&] { return !controller_->IsRunning(); }));
    loop_->RunPending();
    EXPECT_EQ(restarts + 1, session_fake_->restarts);
    EXPECT_EQ(
        row.silent ? (row.answer == 4 ? ZEV::SynchronizationController::kSignInSlices : 1) : 0,
        session_fake_->logins);
    EXPECT_EQ(1u, log.Containing("Sync thread authentication failure after silent login. "
                                 "Restarting session")
                      .size());
    if (*row.line != '\0') {
      EXPECT_EQ(1u, log.Containing(row.line).size());
    }
  }
}

// Work that must stop the controller from its own thread (a listener, a sign-out reached
// from a pass) cannot wait for that thread: the flags are set and the thread ends by itself.
TEST_F(SynchronizationControllerTest, StopOnTheSynchronisationThreadDoesNotWaitForItself) {
  class StopOnComplete : public ZEV::IFileSynchronizationStatusListener {
   public:
    explicit StopOnComplete(ZEV::SynchronizationController& c) : controller(c) {}
    void OnSynchronizationComplete() override { controller.Stop(); }
    ZEV::SynchronizationController& controller;
  };
  auto stopper = boost::make_shared<StopOnComplete>(*controller_);
  controller_->AddStatusListener(stopper);
  controller_->Start();
  ASSERT_TRUE(WaitFor([&] { return !controller_->IsRunning(); }));
  EXPECT_EQ(1, Passes());
  EXPECT_EQ(0, clock_->Waits());
  controller_->RemoveStatusListener(stopper);
  // A later start makes a new thread, which clears the stop request.
  controller_->Start();
  EXPECT_FALSE(controller_->SyncThreadShouldStop());
  WaitUntilWaiting();
  EXPECT_EQ(2, Passes());
}

// A stop landing anywhere in the thread's life ends it; a lost wake-up would hang here.
TEST_F(SynchronizationControllerTest, StopAtRandomMomentsEndsTheThread) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> spins(0, 3000);
  for (int loop = 0; loop < 300; ++loop) {
    controller_->Resume(true);
    for (int i = spins(random); i > 0; --i) {
      std::this_thread::yield();
    }
    controller_->Stop();
    ASSERT_FALSE(controller_->IsRunning());
  }
}

TEST_F(SynchronizationControllerTest, TestHooksTable) {
  auto& hooks = controller_->GetTestHooks();
  EXPECT_FALSE(hooks.ClearNeedFullCycle());
  EXPECT_EQ(controller_, ZEV::SynchronizationController::Managed());

  // Enabling while paused clears the pause, refreshes the icon and starts a stopped thread.
  SetPreference(ZEV::WS::kSyncPaused, true);
  EXPECT_FALSE(hooks.ManipulateSync(true, true, false, true));
  EXPECT_FALSE(Paused());
  EXPECT_EQ(1, manager_->ui->refreshes);
  EXPECT_TRUE(controller_->IsRunning());
  WaitUntilWaiting();
  EXPECT_EQ("OnSynchronizationStart(requested)", Last("OnSynchronizationStart"));

  // A flag set while no pass runs wakes nobody; the next pass clears it.
  int waits = clock_->Waits();
  EXPECT_FALSE(hooks.SetNeedFullCycle());
  EXPECT_EQ(waits, clock_->Waits());
  clock_->Advance(120000);
  WaitUntilWaiting(waits);
  EXPECT_FALSE(hooks.ClearNeedFullCycle());

  // Set during a pass: another pass follows without a wait.
  HoldNextPass();
  controller_->SynchronizeNow(true);
  ASSERT_TRUE(WaitFor([&] { return inPass_.load(); }));
  const int passes = Passes();
  waits = clock_->Waits();
  EXPECT_TRUE(hooks.SetNeedFullCycle());
  release_ = true;
  WaitUntilWaiting(waits);
  EXPECT_EQ(passes + 1, Passes());
  EXPECT_EQ(waits + 1, clock_->Waits());

  // Enabling while a pass runs answers true; a full pass is recorded for the next one.
  HoldNextPass();
  controller_->SynchronizeNow(true);
  ASSERT_TRUE(WaitFor([&] { return inPass_.load(); }));
  EXPECT_TRUE(hooks.ManipulateSync(true, true, true, true));
  waits = clock_->Waits();
  release_ = true;
  WaitUntilWaiting(waits);
  controller_->SynchronizeNow(false);
  ASSERT_TRUE(WaitFor([&] { return journal_.Count("ResetFileTracking") == 1; }));

  // Disabling pauses without aborting; PauseSync(false) clears it without waking the thread.
  WaitUntilWaiting();
  EXPECT_FALSE(hooks.ManipulateSync(false, false, false, false));
  EXPECT_TRUE(Paused());
  EXPECT_EQ(2, manager_->ui->refreshes);
  waits = clock_->Waits();
  hooks.PauseSync(false);
  EXPECT_FALSE(Paused());
  EXPECT_EQ(3, manager_->ui->refreshes);
  EXPECT_EQ(waits, clock_->Waits());
  hooks.PauseSync(true);
  EXPECT_TRUE(Paused());
}

class DeleteTempFilesTest : public SynchronizationControllerTest {
 protected:
  std::string TempFile() {
    const auto folder =
        ZEV::WideToUTF8(ZEV::IConfiguration::RawFactory()->GetWorkspaceTempFolderspec());
    return folder + "/partial.download";
  }
  std::wstring JobDatabase() {
    return ZEV::IConfiguration::RawFactory()->GetWorkspaceFileJobDatabaseFilespec();
  }
  void LeaveTransferTraces() {
    std::ofstream(TempFile()) << "half a file";
    ZEV::SQLiteFileTransferJobDatabase jobs(JobDatabase());
    ZEV::FileInformation source;
    source.SetFileID(L"f1");
    jobs.PostJob(
        ZEV::FileTransferJob(L"j1", ZEV::FSA_UploadNewFile, source, ZEV::FolderInformation()));
    jobs.CreateError(L"f1", ZEV::FSA_UploadNewFile);
  }
  bool TracesLeft() {
    ZEV::SQLiteFileTransferJobDatabase jobs(JobDatabase());
    return std::filesystem::exists(TempFile()) || jobs.FindJob(L"j1") || jobs.FindError(L"f1");
  }
};

TEST_F(DeleteTempFilesTest, PausedControllerStaysPaused) {
  LeaveTransferTraces();
  SetPreference(ZEV::WS::kSyncPaused, true);
  controller_->DeleteTempFiles();
  EXPECT_FALSE(TracesLeft());
  EXPECT_TRUE(Paused());
  EXPECT_FALSE(controller_->IsRunning());
}

TEST_F(DeleteTempFilesTest, RunningControllerPausesCleansAndResumes) {
  StartAndSettle();
  LeaveTransferTraces();
  const int waits = clock_->Waits();
  LogLines log;
  controller_->DeleteTempFiles();
  EXPECT_FALSE(TracesLeft());
  EXPECT_FALSE(Paused());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(TempFile()).parent_path()));
  // The resumption asks for a pass at once.
  ASSERT_TRUE(WaitFor([&] { return Passes() == 2; }));
  WaitUntilWaiting(waits);
  EXPECT_EQ("OnSynchronizationStart(requested)", Last("OnSynchronizationStart"));
  EXPECT_TRUE(log.Containing("Taskbar").empty());
}

// A clean-up that fails is reported in the log only, and synchronisation resumes all the same.
TEST_F(DeleteTempFilesTest, FailedCleanUpStillResumes) {
  StartAndSettle();
  LeaveTransferTraces();
  // Without the workspace folder the configuration cannot be had.
  std::filesystem::remove_all(userFolder_);
  LogLines log;
  controller_->DeleteTempFiles();
  EXPECT_FALSE(Paused());
  EXPECT_EQ(1u, log.Containing("[Error:Taskbar  ] Failed to purge temp folder and resumable "
                               "jobs: ")
                    .size());
  // Nothing was touched: the job database is left when the folder step failed.
  ZEV::SQLiteFileTransferJobDatabase jobs(JobDatabase());
  EXPECT_TRUE(jobs.FindJob(L"j1"));
}

}  // namespace
}  // namespace ZEVTest
