// ctest-label: component
#include "filesync/FileSynchronizationDelegate.h"

#include <gtest/gtest.h>

#include <functional>

#include <boost/make_shared.hpp>

#include "events/NullFileSynchronizationStatusListener.h"
#include "filesync/AbortingProgressListener.h"
#include "filesync/FileDelegateFixture.h"
#include "filesync/PassServiceChecks.h"
#include "filesync/RecordingErrorListener.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/TestAppManager.h"

namespace {

using ZEV::IFileSynchronizationStatusListener;
using ZEVTest::RecordingErrorListener;
using FileDelegateTest = ZEVTest::FileDelegateFixture;

TEST_F(FileDelegateTest, HandsOutTheDatabaseItWasGiven) {
  // The pointers themselves are compared, so an equal copy of sync.db's wrapper would not pass.
  EXPECT_EQ(database_, delegate_->GetFileSynchronizationDatabase());
}

TEST_F(FileDelegateTest, BeforeAnyListenerEventsReachADoNothingListener) {
  const auto listener = delegate_->GetFileSynchronizationStatusListener();
  // The cast checks the concrete type, because a default that is merely not null could still be
  // some other listener.
  EXPECT_NE(nullptr, dynamic_cast<ZEV::NullFileSynchronizationStatusListener*>(listener.get()));
  EXPECT_EQ(listener, delegate_->GetFileSynchronizationStatusListener());
  // The handler made on first use reports to that same listener.
  ZEVTest::RaiseUploadError(*delegate_->GetExceptionHandler());
  // Asking twice must give one object, otherwise settings made on the handler from the first call
  // would be lost on the second.
  EXPECT_EQ(delegate_->GetExceptionHandler(), delegate_->GetExceptionHandler());
}

// The pass installs handler and listener; in either order the handled errors
// reach the listener, except that a handler installed after the listener
// keeps its own.
TEST_F(FileDelegateTest, HandlerAndListenerInstalledInEitherOrder) {
  struct Row {
    const char* name;
    // Picks which setter runs first; both rows end with the same handler and listener installed.
    bool handlerFirst;
    bool eventReachesDelegateListener;
  };
  const Row rows[] = {
      {"handler, then listener: the listener re-points the handler", true, true},
      {"listener, then handler: the handler keeps its own listener", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row needs a fresh delegate, since one reused from the row before would already hold a
    // handler and a listener and the order would no longer matter.
    auto delegate = boost::make_shared<ZEV::FileSynchronizationDelegate>(
        local_, boost::make_shared<ZEVTest::UnbuiltServerHierarchy>(), database_, folderDelegate_,
        nullptr);
    // Giving the handler a recorder of its own makes the route visible: a single error lands in
    // one of the two recorders and the other stays empty.
    const auto handlersOwn = boost::make_shared<RecordingErrorListener>();
    const auto handler = boost::make_shared<ZEV::SyncEngineExceptionHandler>(handlersOwn);
    const auto listener = boost::make_shared<RecordingErrorListener>();
    if (r.handlerFirst) {
      delegate->SetExceptionHandler(handler);
      // Setting the listener replaces the one the handler was built with, so in the first row the
      // counts are 1 for the delegate's listener and 0 for the handler's own.
      delegate->SetStatusListener(listener);
    } else {
      delegate->SetStatusListener(listener);
      delegate->SetExceptionHandler(handler);
    }
    EXPECT_EQ(handler, delegate->GetExceptionHandler());
    EXPECT_EQ(listener, delegate->GetFileSynchronizationStatusListener());
    ZEVTest::RaiseUploadError(*delegate->GetExceptionHandler());
    EXPECT_EQ(r.eventReachesDelegateListener ? 1u : 0u, listener->events.size());
    EXPECT_EQ(r.eventReachesDelegateListener ? 0u : 1u, handlersOwn->events.size());
  }

  // A listener set before any handler makes one and points it at itself.
  const auto listener = boost::make_shared<RecordingErrorListener>();
  // This is the fixture's delegate, which the loop above never touched, so no handler has been
  // installed on it here.
  delegate_->SetStatusListener(listener);
  ZEVTest::RaiseUploadError(*delegate_->GetExceptionHandler());
  EXPECT_EQ(1u, listener->events.size());
}

TEST_F(FileDelegateTest, CheckAborted) {
  // The shared table gets two callbacks, one to install an abort check and one to poll it, and so
  // needs to know nothing about this delegate.
  ZEVTest::ExpectCheckAbortedTable(
      [&](boost::shared_ptr<ZEV::IAbortOperationCheck> check) { delegate_->SetAbortCheck(check); },
      [&] { delegate_->CheckAborted(); });
}

TEST(AbortingProgressListenerTest, AProgressReportAfterTheAbortThrows) {
  ZEVTest::ScopedTestAppManager manager;
  const auto check = boost::make_shared<ZEV::AbortOperationCheck>();
  ZEV::AbortingProgressListener progress(check);
  EXPECT_NO_THROW(progress.OnProgress(0));
  EXPECT_NO_THROW(progress.OnProgress(4096));
  // With a pass check installed, the application-wide flag is not polled.
  manager.Get()->AbortAllOperations(true);
  EXPECT_NO_THROW(progress.OnProgress(8192));
  // Clearing the application-wide flag first leaves the pass check as the one possible cause of
  // the throw below.
  manager.Get()->AbortAllOperations(false);
  check->SetAborted(true);
  // The byte count is the same 8192 that passed a moment ago, so the abort state decides and not
  // the progress made.
  EXPECT_THROW(progress.OnProgress(8192), ZEV::OperationAbortedException);

  // Without one, the application-wide flag decides.
  ZEV::AbortingProgressListener unchecked(nullptr);
  EXPECT_NO_THROW(unchecked.OnProgress(1));
  manager.Get()->AbortAllOperations(true);
  EXPECT_THROW(unchecked.OnProgress(1), ZEV::OperationAbortedException);
  manager.Get()->AbortAllOperations(false);
}

}  // namespace
