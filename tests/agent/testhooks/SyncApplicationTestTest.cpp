// The scripted tests' service: result files, immediate answers and answers at the end of a
// pass, with the real synchronisation controller.

#include <boost/make_shared.hpp>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/testhooks/SyncApplicationTest.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/TextUtils.h"
#include "synccontrol/ControllerFixture.h"

namespace {

class SyncApplicationTestTest : public ZEVTest::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    service_ = ZEV::SyncApplicationTest::Create();
  }
  void TearDown() override {
    controller_->RemoveStatusListener(service_);
    service_.reset();
    ControllerFixture::TearDown();
  }

  std::string Result(unsigned id) {
    std::ifstream file(ZEV::WideToUTF8(service_->MakeResultsFilespec(id)), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool WaitForResult(unsigned id, const std::string& expected) {
    return ZEVTest::WaitFor([&] { return Result(id) == expected; });
  }

  boost::shared_ptr<ZEV::SyncApplicationTest> service_;
};

TEST_F(SyncApplicationTestTest, ResultFilesAreNamedByIdAndAppended) {
  EXPECT_EQ(ZEV::WideToUTF8(ZEVFS::GetTempFolderspec()) + "/zevTestHarness/result-42.txt",
            ZEV::WideToUTF8(service_->MakeResultsFilespec(42)));
  StartAndSettle();
  service_->PauseSync(42, false);
  EXPECT_EQ("pass\nSync engine paused", Result(42));
  service_->Shutdown(42, true);
  EXPECT_EQ("pass\nSync engine pausedpass\nShutdown seems to be in progress....", Result(42));
}

TEST_F(SyncApplicationTestTest, IsPausedPassesOnlyWhilePaused) {
  StartAndSettle();
  service_->IsSyncPaused(1);
  EXPECT_EQ("fail\nSync pause state", Result(1));
  controller_->Pause();
  service_->IsSyncPaused(2);
  EXPECT_EQ("pass\nSync pause state", Result(2));
  // Enabling answers at once between passes; when the resumed controller is already in a
  // pass, that pass's end answers.
  service_->EnableSync(3, true);
  EXPECT_TRUE(ZEVTest::WaitFor([&] {
    const std::string result = Result(3);
    return result == "pass\nSync engine enabled; next sync will be a full sync" ||
           result == "pass\nsynchronization completed";
  })) << Result(3);
}

TEST_F(SyncApplicationTestTest, SyncNowDuringAPassIsAnsweredByTheNextPass) {
  StartAndSettle();
  HoldNextPass();
  controller_->SynchronizeNow(false);
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return inPass_.load(); }));
  service_->SyncNow(7, false);
  EXPECT_TRUE(service_->Pending().incomplete);
  const int passes = Passes();
  release_ = true;
  // The held pass ends unanswered; the one after it answers.
  ASSERT_TRUE(WaitForResult(7, "pass\nsynchronization completed"));
  EXPECT_GE(Passes(), passes + 1);
  EXPECT_FALSE(service_->Pending().pending);
}

TEST_F(SyncApplicationTestTest, AWaitingRequestEndsByItsEventOrIsAbandoned) {
  service_->SetPendingRequest(ZEV::SyncApplicationTest::PendingRequest::kSyncDone, 8, false);
  service_->IsSyncPaused(9);  // answered at once: the waiting one stays
  EXPECT_TRUE(service_->Pending().pending);
  service_->SetPendingRequest(ZEV::SyncApplicationTest::PendingRequest::kSyncDone, 10, false);
  EXPECT_EQ("fail\nrequest (type kSyncDone) abandoned upon receiving new request", Result(8));
  service_->OnAuthenticationFailure();
  EXPECT_EQ("fail\nauthentication failed", Result(10));
  // An event of another kind leaves a typed request waiting; its own kind passes it.
  service_->SetPendingRequest(ZEV::SyncApplicationTest::PendingRequest::kSyncAbort, 11, false);
  service_->OnSynchronizationCancelled();
  EXPECT_EQ("", Result(11));
  service_->OnSynchronizationAbort(std::runtime_error("stop"));
  EXPECT_EQ("pass\nsynchronization aborted", Result(11));
}

TEST_F(SyncApplicationTestTest, WithoutAControllerTheAnswerIsAtOnce) {
  manager_->controller.reset();
  service_->SyncNotify(20, false);
  service_->SyncNow(21, true);
  EXPECT_EQ("fail\nSync engine not available - app not ready", Result(20));
  EXPECT_EQ("fail\nSync engine not available - app not ready", Result(21));
  service_->PauseSync(22, false);
  EXPECT_EQ("pass\nSync engine not available - pause state enabled", Result(22));
  service_->IsSyncPaused(23);
  EXPECT_EQ("pass\nSync controller not active, reporting passive pause state", Result(23));
  EXPECT_FALSE(service_->Pending().pending);
}

}  // namespace
