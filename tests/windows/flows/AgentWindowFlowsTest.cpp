// The windows between the first sign-in and synchronisation, driven as the session and the
// menu drive them: real windows offscreen, a fake tree source and synchronisation
// controller, the real preference store.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "windows/flows/WindowFlowsTestSupport.h"
#include "windows/selectivesync/SelectiveSyncTreeModel.h"

namespace {

using ZEV::SelectiveSyncWindowController;
using Calls = std::vector<std::string>;

// Each test drives its own AgentWindowFlows against fake services and reads the result from the
// fakes' recorded calls. The preference store is real and outlives the fixture, so what one test
// stores there has to be cleared for the next.
class AgentWindowFlowsTest : public ::testing::Test {
 protected:
  AgentWindowFlowsTest() {
    ZEVTest::TestApplication();
    const auto preferences = ZEV::IPreferences::Instance();
    // With both keys gone the test starts as a user who has seen neither page; showing the
    // tutorial sets them.
    preferences->DeleteSetting(ZEV::HASSEENTUTORIAL);
    preferences->DeleteSetting(ZEV::DONTSHOWWHATSNEW);
  }
  ~AgentWindowFlowsTest() override {
    // The flows are released first, because until then they may still hold windows. The windows
    // they let go of are deleted afterwards. Leaving this to the member's own destructor would be
    // too late, since members are destroyed after this body.
    flows_.reset();
    ZEVTest::DeleteReleasedWindows();
  }

  bool Pref(const wchar_t* key) { return ZEV::IPreferences::Instance()->GetBoolSetting(key, false); }
  // Looked up anew on each call, because the flows give null as soon as the window has closed.
  SelectiveSyncWindowController* Window() { return flows_->selectiveSyncWindow(); }
  // The first sign-in up to the filled folder choice.
  void FirstSignInUpToTheChoice() {
    // Closing the login window opens the choice in its waiting state, 0, and the completed view
    // fills it and moves it to state 1.
    flows_->LoginWindowClosed();
    ASSERT_NE(nullptr, Window());
    flows_->LWVSetupComplete();
    ASSERT_NE(nullptr, Window());
    ASSERT_EQ(1, Window()->state());
  }

  // Must stay declared before `flows_`: members are initialised in this order, and the flows are
  // built from the services.
  boost::shared_ptr<ZEVTest::FakeFlowServices> services_ =
      boost::make_shared<ZEVTest::FakeFlowServices>();
  std::unique_ptr<ZEV::AgentWindowFlows> flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
};

TEST_F(AgentWindowFlowsTest, FirstSignInWaitsForTheViewThenOffersTheChoice) {
  flows_->LoginWindowClosed();
  ASSERT_NE(nullptr, Window());
  EXPECT_EQ(0, Window()->state());
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_TRUE(Window()->views().loadingView->isVisible());
  EXPECT_TRUE(services_->controller->calls.empty()) << "no pass before the choice";

  flows_->LWVSetupComplete();
  ASSERT_NE(nullptr, Window());
  EXPECT_EQ(1, Window()->state());
  EXPECT_TRUE(Window()->views().allFoldersCell->isChecked());
  // The stored record still has Old switched off although the all-folders option is preselected.
  // Only confirming turns it into "Old+", as the next test shows.
  EXPECT_EQ("Tarnwick+ Docs+ Old- Photos+", ZEVTest::Records(*Window()->data()));
  EXPECT_EQ(nullptr, flows_->tutorialWindow());
  // The tutorial counts as seen once it is shown, not when the first sign-in begins.
  EXPECT_FALSE(Pref(ZEV::HASSEENTUTORIAL));
}

TEST_F(AgentWindowFlowsTest, TheFirstChoiceConfirmedOrClosedLeadsToTheTutorialAndSync) {
  // Confirming with all folders selected writes one record with every folder on and asks for a
  // pass before resuming. Closing writes nothing and just resumes, so the stored selection stays
  // as it was.
  const struct {
    bool confirm;
    Calls writes;
    Calls syncCalls;
  } rows[] = {
      {true, {"Tarnwick+ Docs+ Old+ Photos+"}, {"sync-now(true)", "resume(true)"}},
      {false, {}, {"resume(true)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.confirm ? "confirmed" : "closed");
    // New services and flows give each row empty call lists, so the second row is not compared
    // with calls made by the first.
    services_ = boost::make_shared<ZEVTest::FakeFlowServices>();
    flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
    // The first row's tutorial set these keys in the shared store. Without clearing them the
    // second row would count as a user who has seen the tutorial and would get none.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::HASSEENTUTORIAL);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::DONTSHOWWHATSNEW);
    FirstSignInUpToTheChoice();
    if (row.confirm) {
      Window()->views().selectButton->click();
    } else {
      Window()->close();
    }
    EXPECT_EQ(nullptr, Window());
    EXPECT_EQ(row.writes, services_->writes);
    EXPECT_EQ(row.syncCalls, services_->controller->calls);
    ASSERT_NE(nullptr, flows_->tutorialWindow());
    EXPECT_TRUE(flows_->tutorialWindow()->isVisible());
    EXPECT_TRUE(Pref(ZEV::HASSEENTUTORIAL));
    EXPECT_TRUE(Pref(ZEV::DONTSHOWWHATSNEW));
  }
}

// The keys of a desktop dialog: Return presses Continue, Escape closes as the close button does.
TEST_F(AgentWindowFlowsTest, ReturnConfirmsTheFirstChoiceAndEscapeClosesIt) {
  const struct {
    Qt::Key key;
    Calls writes;
    Calls syncCalls;
  } rows[] = {
      {Qt::Key_Return, {"Tarnwick+ Docs+ Old+ Photos+"}, {"sync-now(true)", "resume(true)"}},
      {Qt::Key_Escape, {}, {"resume(true)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key == Qt::Key_Return ? "Return" : "Escape");
    services_ = boost::make_shared<ZEVTest::FakeFlowServices>();
    flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::HASSEENTUTORIAL);
    FirstSignInUpToTheChoice();
    // The user's keys reach the focused control first, which passes these two on.
    QTest::keyClick(Window()->views().allFoldersCell, row.key);
    EXPECT_EQ(nullptr, Window());
    EXPECT_EQ(row.writes, services_->writes);
    EXPECT_EQ(row.syncCalls, services_->controller->calls);
    EXPECT_NE(nullptr, flows_->tutorialWindow());
  }
}

// Closing the choice while it still waits for the workspace's folders must not leave the agent
// waiting for good: once the session's fetch ends, the tutorial follows and synchronisation
// starts with every folder kept, as after closing the filled choice.
TEST_F(AgentWindowFlowsTest, ClosingTheChoiceWhileItWaitsGoesOnOnceTheFetchEnds) {
  const char* const ends[] = {"complete", "connection error", "set-up error"};
  // Copying into a std::string makes the comparisons below look at the text; two `const char*`
  // values would be compared by address.
  for (const std::string end : ends) {
    SCOPED_TRACE(end);
    services_ = boost::make_shared<ZEVTest::FakeFlowServices>();
    flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::HASSEENTUTORIAL);
    flows_->LoginWindowClosed();
    ASSERT_NE(nullptr, Window());
    ASSERT_EQ(0, Window()->state());
    // Closed in state 0, so there is no selection to write and synchronisation has to wait for one
    // of the three endings below.
    Window()->close();
    EXPECT_EQ(nullptr, Window());
    EXPECT_TRUE(services_->controller->calls.empty()) << "no pass before the folders are known";

    if (end == "complete") {
      flows_->LWVSetupComplete();
    } else if (end == "connection error") {
      flows_->LWVSetupConnectionError();
    } else {
      flows_->LWVSetupError();
    }
    // Even a successful end does not open the choice again once the user has closed it.
    EXPECT_EQ(nullptr, Window());
    EXPECT_TRUE(services_->writes.empty());
    EXPECT_EQ(Calls{"resume(true)"}, services_->controller->calls);
    ASSERT_NE(nullptr, flows_->tutorialWindow());
    EXPECT_TRUE(flows_->tutorialWindow()->isVisible());
  }
}

TEST_F(AgentWindowFlowsTest, AWorkspaceWithoutFoldersGoesStraightToTheTutorial) {
  // The tree holds just the root, so there is nothing to choose: the waiting window closes by
  // itself and synchronisation resumes without a write.
  services_->tree = "Tarnwick+";
  flows_->LoginWindowClosed();
  flows_->LWVSetupComplete();
  EXPECT_EQ(nullptr, Window());
  ASSERT_NE(nullptr, flows_->tutorialWindow());
  EXPECT_EQ(Calls{"resume(true)"}, services_->controller->calls);
}

TEST_F(AgentWindowFlowsTest, FailuresOfTheFirstViewCloseTheChoiceAndGoOn) {
  // Here the choice is still open when the error arrives, so the flows have to close it themselves
  // before they go on to the tutorial.
  for (const bool connection : {true, false}) {
    SCOPED_TRACE(connection ? "connection error" : "set-up error");
    services_ = boost::make_shared<ZEVTest::FakeFlowServices>();
    flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::HASSEENTUTORIAL);
    flows_->LoginWindowClosed();
    ASSERT_NE(nullptr, Window());
    if (connection) {
      flows_->LWVSetupConnectionError();
    } else {
      flows_->LWVSetupError();
    }
    EXPECT_EQ(nullptr, Window());
    EXPECT_NE(nullptr, flows_->tutorialWindow());
    EXPECT_EQ(Calls{"resume(true)"}, services_->controller->calls);
  }
}

TEST_F(AgentWindowFlowsTest, ASignInWithTheViewSetUpShowsTheTutorialOnce) {
  // With the view already set up there is nothing to wait for, so the login window leads straight
  // to the tutorial.
  services_->lwvSetup = true;
  flows_->LoginWindowClosed();
  EXPECT_EQ(nullptr, Window());
  ASSERT_NE(nullptr, flows_->tutorialWindow());
  flows_->tutorialWindow()->close();
  EXPECT_EQ(nullptr, flows_->tutorialWindow());
  EXPECT_EQ(0, services_->foldersOpened);

  // The same flows sign in a second time. The stored preference suppresses the tutorial, but
  // synchronisation is resumed again, hence two resume calls in the list below.
  flows_->LoginWindowClosed();
  EXPECT_EQ(nullptr, flows_->tutorialWindow()) << "a user who has seen it gets none";
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ((Calls{"resume(true)", "resume(true)"}), services_->controller->calls);
}

TEST_F(AgentWindowFlowsTest, OpeningTheTutorialWhilePausedKeepsThePause) {
  services_->controller->paused = true;
  flows_->ShowTutorialWindow();
  // An empty call list shows that the tutorial did not resume synchronisation behind the user's
  // back.
  EXPECT_TRUE(services_->controller->calls.empty());
  EXPECT_NE(nullptr, flows_->tutorialWindow());
}

TEST_F(AgentWindowFlowsTest, ConfirmingWhilePausedAsksFirst) {
  const struct {
    bool answer;
    Calls syncCalls;
  } rows[] = {
      {false, {}},
      {true, {"resume(true)", "sync-now(true)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer ? "Yes" : "No");
    services_ = boost::make_shared<ZEVTest::FakeFlowServices>();
    flows_ = std::make_unique<ZEV::AgentWindowFlows>(services_);
    services_->controller->paused = true;
    services_->resumeAnswer = row.answer;
    flows_->ShowSelectFolderToSync();
    ASSERT_NE(nullptr, Window());
    EXPECT_EQ(2, Window()->state());
    Window()->views().selectButton->click();
    EXPECT_EQ(1, services_->questions);
    // The selection is written whatever the answer. Opened from the menu, the window starts from
    // the stored selection, so Old stays off here, while the first choice turns it on.
    EXPECT_EQ(Calls{"Tarnwick+ Docs+ Old- Photos+"}, services_->writes);
    EXPECT_EQ(row.syncCalls, services_->controller->calls);
    // No leaves the pause in force and Yes lifts it, so `paused` is the opposite of the answer.
    EXPECT_EQ(!row.answer, services_->controller->paused);
    EXPECT_EQ(nullptr, Window());
    EXPECT_EQ(nullptr, flows_->tutorialWindow()) << "only the first choice leads on";
  }
}

TEST_F(AgentWindowFlowsTest, TheMenusChoiceIsOneWindow) {
  flows_->ShowSelectFolderToSync();
  SelectiveSyncWindowController* first = Window();
  ASSERT_NE(nullptr, first);
  // Minimised first, so that the second request has to bring this window back as well as avoid
  // opening another.
  first->showMinimized();
  flows_->ShowSelectFolderToSync();
  EXPECT_EQ(first, Window());
  EXPECT_FALSE(first->isMinimized());
  first->close();
  EXPECT_EQ(nullptr, Window());
  EXPECT_TRUE(services_->writes.empty());
  EXPECT_TRUE(services_->controller->calls.empty());
}

TEST_F(AgentWindowFlowsTest, DebugWindowsHaveNoFoldersAndLeaveTheChoiceAlone) {
  flows_->LoginWindowClosed();
  flows_->LWVSetupComplete();
  // The real choice stays open during the loop, which checks after each debug window that it is
  // still the same one.
  SelectiveSyncWindowController* choice = Window();
  for (int state : {1, 2, 3}) {
    SCOPED_TRACE(state);
    flows_->ShowSelectiveSyncWindow(state);
    SelectiveSyncWindowController* debug = flows_->debugSelectiveSyncWindow();
    ASSERT_NE(nullptr, debug);
    EXPECT_EQ(state, debug->state());
    EXPECT_EQ(0, debug->folderTree().rowCount(QModelIndex()));
    // The debug window has no tree behind it, so the click must do nothing. The window therefore
    // stays open and is closed explicitly.
    debug->views().selectButton->click();
    EXPECT_TRUE(debug->isVisible()) << "confirming without folders is ignored";
    debug->close();
    EXPECT_EQ(nullptr, flows_->debugSelectiveSyncWindow());
    EXPECT_EQ(choice, Window());
  }
  EXPECT_TRUE(services_->writes.empty());
  // Closing a debug window does not count as answering the first choice, so no tutorial follows.
  EXPECT_EQ(nullptr, flows_->tutorialWindow());
}

TEST_F(AgentWindowFlowsTest, TheWhatsNewPageFloatsAndReplacesAnEarlierOne) {
  flows_->ShowWhatsNewUI();
  ZEV::WhatsNewWindowController* first = flows_->whatsNewWindow();
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The earlier window may be gone after this call, so `first` is not used again and the checks
  // ask the flows for the current one.
  flows_->ShowWhatsNewUI();
  EXPECT_NE(nullptr, flows_->whatsNewWindow());
  EXPECT_TRUE(flows_->whatsNewWindow()->isVisible());
}

}  // namespace
