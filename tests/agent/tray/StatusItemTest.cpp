// The status item: the state, image and tooltip it derives from the synchronisation, the
// syncing animation and when it stops, sign-in changes (also after a mandatory update), and the
// commands that change the menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidgetAction>
#include <boost/make_shared.hpp>
#include <functional>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/SyncNowView.h"
#include "agent/tray/VersionInfoView.h"
#include "foundation/IPreferences.h"
#include "foundation/Logger.h"

namespace {

using ZEV::StatusFacts;

std::string S(const QString& text) { return text.toStdString(); }

class StatusItemTest : public ::testing::Test {
 protected:
  StatusItemTest() : services_(boost::make_shared<ZEVTest::FakeTrayServices>()) {
    ZEVTest::TestApplication();
    item_.reset(new ZEV::StatusItem(services_, [this] { return modifiers_; }));
  }

  void SignIn() { item_->OnSignInStatusChange(1); }
  // Starts a pass as the tray listener reports it.
  void PassStarts() {
    services_->conditions.synchronizing = true;
    item_->OnSynchronizationStarted();
  }
  void PassEnds() {
    services_->conditions.synchronizing = false;
    item_->OnSynchronizationFinished();
  }
  ZEV::SyncNowView& Row() { return *item_->Menus().syncNowView; }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : services_->calls) n += c == call ? 1 : 0;
    return n;
  }

  boost::shared_ptr<ZEVTest::FakeTrayServices> services_;
  Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
  std::unique_ptr<ZEV::StatusItem> item_;
};

TEST_F(StatusItemTest, StateImageAndTooltipFollowTheConditionsInOrder) {
  struct Case {
    const char* name;
    bool signedIn;
    std::function<void(StatusFacts&)> set;
    int state;
    int kind;
    const char* tooltip;
  };
  auto none = [](StatusFacts&) {};
  const Case cases[] = {
      {"signed out, quiet", false, none, 0, 1, "Tarnwick - Logged out"},
      {"signed out whatever happens", false,
       [](StatusFacts& f) { f.synchronizing = f.paused = true; f.networkAvailable = false; }, 0, 1,
       "Tarnwick - Logged out"},
      {"synchronised", true, none, 2, 4, "Tarnwick - All folders are synchronized"},
      {"not synchronised", true, [](StatusFacts& f) { f.synchronized = false; }, 4, 3,
       "Tarnwick - Try syncing again"},
      {"paused beats syncing", true,
       [](StatusFacts& f) { f.paused = true; f.synchronizing = true; }, 6, 5,
       "Tarnwick - Syncing paused"},
      {"syncing", true, [](StatusFacts& f) { f.synchronizing = true; }, 3, 6,
       "Tarnwick - Syncing folders"},
      {"syncing beats an error", true,
       [](StatusFacts& f) { f.synchronizing = true; f.storageExceeded = true; }, 3, 6,
       "Tarnwick - Syncing folders"},
      {"syncing without network", true,
       [](StatusFacts& f) { f.synchronizing = true; f.networkAvailable = false; }, 3, 6,
       "Tarnwick - Connecting to the Internet"},
      {"syncing without the server", true,
       [](StatusFacts& f) { f.synchronizing = true; f.canConnect = false; }, 3, 6,
       "Tarnwick - Connecting to Tarnwick"},
      {"no network after the pass", true, [](StatusFacts& f) { f.networkAvailable = false; }, 5, 2,
       "Tarnwick - Disconnected"},
      {"network first among errors", true,
       [](StatusFacts& f) { f.networkAvailable = false; f.storageExceeded = true; }, 5, 2,
       "Tarnwick - Disconnected"},
      {"server unreachable", true, [](StatusFacts& f) { f.canConnect = false; }, 5, 2,
       "Tarnwick - Unable to contact Tarnwick"},
      {"storage", true, [](StatusFacts& f) { f.storageExceeded = true; }, 5, 2,
       "Tarnwick - Storage limit reached. Upgrade your account"},
      {"file size", true, [](StatusFacts& f) { f.fileSizeExceeded = true; }, 5, 2,
       "Tarnwick - Files exceed allowable size and can not be uploaded"},
      {"folders in a folder, no server value", true,
       [](StatusFacts& f) { f.folderFolderLimit = true; f.folderFileLimit = true; }, 5, 2,
       "Tarnwick - 1000 folders within a folder limit reached"},
      {"files in a folder, no server value", true, [](StatusFacts& f) { f.folderFileLimit = true; },
       5, 2, "Tarnwick - 1000 files per folder limit reached"},
      {"open files", true, [](StatusFacts& f) { f.downloadAccessDenied = true; }, 5, 2,
       "Tarnwick - File(s) are open and can't be synced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->conditions = StatusFacts();
    services_->paused = false;
    c.set(services_->conditions);
    services_->paused = services_->conditions.paused;
    item_->OnSignInStatusChange(c.signedIn ? 1 : 2);
    EXPECT_EQ(item_->State(), c.state);
    EXPECT_EQ(item_->DeriveState(), c.state);
    EXPECT_EQ(item_->ShownImageKind(), c.kind);
    EXPECT_EQ(S(item_->ToolTip()), c.tooltip);
    EXPECT_EQ(item_->IsAnimating(), c.state == 3);
  }
}

TEST_F(StatusItemTest, AnimationCyclesTheEightFramesAndEndsWithThePass) {
  SignIn();
  PassStarts();
  ASSERT_TRUE(item_->IsAnimating());
  EXPECT_EQ(S(Row().Title()), "Synchronizing Folders");
  EXPECT_FALSE(Row().IsEnabled());
  std::vector<int> frames;
  for (int tick = 0; tick < 10; ++tick) {
    item_->syncingIconEvent();
    frames.push_back(item_->ShownImageKind());
  }
  EXPECT_EQ(frames, (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 6, 7}));

  PassEnds();
  EXPECT_FALSE(item_->IsAnimating());
  EXPECT_EQ(S(Row().Title()), "Synchronize Now");
  EXPECT_TRUE(Row().IsEnabled());
  EXPECT_EQ(Count("CheckForOverLimit"), 1);
  EXPECT_EQ(item_->State(), 2);
  EXPECT_EQ(item_->ShownImageKind(), 4);
  EXPECT_FALSE(Row().LastSyncText().isEmpty());
}

// A sign-out during a pass leaves state 3 without the pass ending: the animation must not go on
// drawing syncing frames over the signed-out image, and the pass's end, arriving outside state
// 3, changes nothing.
TEST_F(StatusItemTest, SignOutDuringAPassStopsTheAnimationAndTheLateEndChangesNothing) {
  SignIn();
  PassStarts();
  ASSERT_TRUE(item_->IsAnimating());
  item_->OnSignInStatusChange(2);
  EXPECT_FALSE(item_->IsAnimating());
  EXPECT_EQ(item_->ShownImageKind(), 1);
  EXPECT_EQ(S(item_->ToolTip()), "Tarnwick - Logged out");

  PassEnds();
  EXPECT_EQ(Count("CheckForOverLimit"), 0);
  // The row still follows the pass's end, ready for the next sign-in.
  EXPECT_EQ(S(Row().Title()), "Synchronize Now");
  EXPECT_TRUE(Row().IsEnabled());
  EXPECT_EQ(item_->ShownImageKind(), 1);
}

// A pass that showed an error after it started (the server went away, and came back) ends
// outside the syncing state: the row must still go back to "Synchronize Now", not stay on
// "Synchronizing Folders" over an idle agent with the synced icon.
TEST_F(StatusItemTest, TheSyncNowRowFollowsTheEndOfAPassThatShowedAnError) {
  SignIn();
  PassStarts();
  // A redraw in the pass that no longer counts as synchronising and cannot reach the server.
  services_->conditions.synchronizing = false;
  services_->conditions.canConnect = false;
  item_->RefreshState();
  ASSERT_EQ(item_->State(), 5);
  services_->conditions.canConnect = true;
  PassEnds();
  EXPECT_EQ(item_->State(), 2);
  EXPECT_EQ(item_->ShownImageKind(), 4);
  EXPECT_EQ(S(Row().Title()), "Synchronize Now");
  EXPECT_TRUE(Row().IsEnabled());
  EXPECT_EQ(S(item_->Menus().syncNowItem->text()), "Synchronize Now");
  EXPECT_TRUE(item_->Menus().syncNowItem->isEnabled());
}

// A panel that draws the menu itself (exported over D-Bus) sees only the actions: every row
// must carry its title and enabled state there, the rows drawn by views included.
TEST_F(StatusItemTest, EveryRowCarriesItsTitleAndStateOnItsAction) {
  SignIn();
  ZEV::StatusMenus& menus = item_->Menus();
  for (const QList<QAction*>& rows :
       {menus.signedInRows, menus.signedOutRows, menus.helpSubmenu->actions()}) {
    for (QAction* action : rows) {
      if (!action->isSeparator()) {
        EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
      }
    }
  }
  for (QAction* version : {static_cast<QAction*>(menus.versionInfoItem),
                           static_cast<QAction*>(menus.loggedOutVersionInfoItem)}) {
    EXPECT_EQ(S(version->text()), "Version 1.2.3");
    EXPECT_FALSE(version->isEnabled());
  }
  QAction* syncNow = menus.syncNowItem;
  EXPECT_EQ(S(syncNow->text()), "Synchronize Now");
  EXPECT_TRUE(syncNow->isEnabled());
  PassStarts();
  EXPECT_EQ(S(syncNow->text()), "Synchronizing Folders");
  EXPECT_FALSE(syncNow->isEnabled());
  syncNow->trigger();
  EXPECT_EQ(Count("DoSynchronize(true)"), 0) << "no pass asked for while one runs";
  PassEnds();
  EXPECT_EQ(S(syncNow->text()), "Synchronize Now");
  // What the exported menu's click and the keyboard do.
  syncNow->trigger();
  EXPECT_EQ(Count("DoSynchronize(true)"), 1);
  menus.pauseSyncItem->trigger();
  EXPECT_FALSE(syncNow->isEnabled());
}

// The synchronise-now row is reached and triggered from the keyboard in the menu Qt draws.
TEST_F(StatusItemTest, TheSyncNowRowWorksFromTheKeyboard) {
  SignIn();
  QMenu& menu = *item_->Menus().trayMenu;
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
  QTest::keyClick(&menu, Qt::Key_Down);
  ASSERT_EQ(menu.activeAction(), static_cast<QAction*>(item_->Menus().syncNowItem));
  QTest::keyClick(&menu, Qt::Key_Return);
  EXPECT_EQ(Count("DoSynchronize(true)"), 1);
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(StatusItemTest, PauseAndResumeFromTheMenu) {
  SignIn();
  PassStarts();
  QAction* pause = item_->Menus().pauseSyncItem;
  EXPECT_EQ(S(pause->text()), "Pause Sync");

  pause->trigger();
  EXPECT_EQ(services_->calls.back(), "Pause");
  EXPECT_EQ(S(pause->text()), "Resume Sync");
  EXPECT_FALSE(item_->IsAnimating());
  EXPECT_EQ(S(Row().Title()), "Synchronize Now");
  EXPECT_FALSE(Row().IsEnabled());
  EXPECT_EQ(item_->State(), 6);
  EXPECT_EQ(item_->ShownImageKind(), 5);

  // The pass that the pause aborted ends outside state 3.
  PassEnds();
  EXPECT_EQ(Count("CheckForOverLimit"), 0);

  pause->trigger();
  EXPECT_EQ(services_->calls.back(), "Resume");
  EXPECT_EQ(S(pause->text()), "Pause Sync");
  EXPECT_TRUE(Row().IsEnabled());
  EXPECT_EQ(item_->State(), 2);

  // Signing in while paused shows the resume title and a disabled row.
  services_->paused = true;
  SignIn();
  EXPECT_EQ(S(pause->text()), "Resume Sync");
  EXPECT_FALSE(Row().IsEnabled());
}

// The icon keeps the one menu it was given (a tray host that draws the menu itself goes on
// reading it); signing in and out swaps the rows inside it, and the rows drawn by views still
// show their views where Qt draws the menu, however often the rows were swapped.
TEST_F(StatusItemTest, SignInSwapsTheRowsOfTheOneMenuAndMovesTheHelpSubmenu) {
  ZEV::StatusMenus& menus = item_->Menus();
  QMenu& menu = *menus.trayMenu;
  auto* icon = item_->findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->contextMenu(), &menu);
  EXPECT_EQ(menu.actions(), menus.signedOutRows);
  EXPECT_EQ(menus.loggedOutHelpItem->menu(), menus.helpSubmenu.get());
  EXPECT_EQ(S(menus.versionInfoView->Text()), "Version 1.2.3");
  EXPECT_EQ(S(menus.loggedOutVersionInfoView->Text()), "Version 1.2.3");

  struct Step {
    int status;
    bool signedIn;
  };
  for (const Step step : {Step{1, true}, Step{2, false}, Step{1, true}, Step{2, false},
                          Step{1, true}}) {
    SCOPED_TRACE(step.status);
    item_->OnSignInStatusChange(step.status);
    EXPECT_EQ(item_->IsLoggedIn(), step.signedIn);
    EXPECT_EQ(icon->contextMenu(), &menu);
    EXPECT_EQ(menu.actions(), step.signedIn ? menus.signedInRows : menus.signedOutRows);
    QAction* help = step.signedIn ? menus.loggedInHelpItem : menus.loggedOutHelpItem;
    QAction* otherHelp = step.signedIn ? menus.loggedOutHelpItem : menus.loggedInHelpItem;
    EXPECT_EQ(help->menu(), menus.helpSubmenu.get());
    EXPECT_EQ(otherHelp->menu(), nullptr);

    // The menu as Qt draws it: the views of the shown rows are in it and drawn.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    const std::vector<QWidget*> views =
        step.signedIn
            ? std::vector<QWidget*>{menus.syncNowView, menus.versionInfoView}
            : std::vector<QWidget*>{menus.loggedOutVersionInfoView};
    for (QWidget* view : views) {
      EXPECT_EQ(view->parentWidget(), &menu);
      EXPECT_TRUE(view->isVisible());
    }
    menu.close();
  }
}

TEST_F(StatusItemTest, AfterAMandatoryUpdateEverySignInIsUndoneAndSignInStaysDisabled) {
  item_->disableSigninMenuItem();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    SignIn();
    EXPECT_EQ(Count("DoLogOut"), attempt);
    EXPECT_FALSE(item_->IsLoggedIn());
    EXPECT_EQ(item_->Menus().trayMenu->actions(), item_->Menus().signedOutRows);
    EXPECT_EQ(item_->ShownImageKind(), 1);
    EXPECT_FALSE(item_->Menus().signInItem->isEnabled());
    // The session's sign-out that follows.
    item_->OnSignInStatusChange(2);
    EXPECT_FALSE(item_->Menus().signInItem->isEnabled());
  }
}

TEST_F(StatusItemTest, OpeningTheSignedInMenuShowsSupportOnlyWithControlAndShift) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers held;
    bool mayUpgrade;
    bool support;
  };
  const Case cases[] = {
      {"no keys", Qt::NoModifier, false, false},
      {"Control alone", Qt::ControlModifier, true, false},
      {"Shift alone", Qt::ShiftModifier, false, false},
      {"Control and Shift", Qt::ControlModifier | Qt::ShiftModifier, true, true},
      {"Control, Shift and Alt", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false,
       true},
  };
  SignIn();
  QMenu& menu = *item_->Menus().trayMenu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modifiers_ = c.held;
    services_->mayUpgrade = c.mayUpgrade;
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(item_->Menus().additionalSupportSubmenuItem->isVisible(), c.support);
    EXPECT_EQ(item_->Menus().upgradeMenuItem->isVisible(), c.mayUpgrade);
    EXPECT_FALSE(item_->Menus().debugSubmenuItem->isVisible());
    menu.close();
  }
}

// A tray host that draws the menu itself (exported over D-Bus) reads the rows without Qt ever
// opening the menu: the upgrade row must carry the account's state as soon as it changes.
TEST_F(StatusItemTest, TheUpgradeRowFollowsTheAccountWithoutTheMenuOpening) {
  struct Step {
    const char* name;
    bool mayUpgrade;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"signed in, upgrading not offered", false, [this] { SignIn(); }},
      {"offered from the next redraw", true, [this] { item_->RefreshState(); }},
      {"withdrawn while a pass starts", false, [this] { PassStarts(); }},
      {"offered when the pass ends", true, [this] { PassEnds(); }},
      {"withdrawn, then signed in again", false,
       [this] {
         item_->OnSignInStatusChange(2);
         SignIn();
       }},
  };
  QAction* upgrade = item_->Menus().upgradeMenuItem;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    services_->mayUpgrade = step.mayUpgrade;
    step.change();
    EXPECT_EQ(upgrade->isVisible(), step.mayUpgrade);
  }
  EXPECT_FALSE(item_->Menus().trayMenu->isVisible());
}

TEST_F(StatusItemTest, TogglingTheLoggingLevelTwiceEndsWithoutOverride) {
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  ASSERT_NE(logger, nullptr);
  logger->SetOverride(ZEVLOG::kOff);
  QAction* toggle = item_->Menus().toggleLoggingLevelItem;
  EXPECT_EQ(S(toggle->text()), "Increase Logging Level");
  toggle->trigger();
  EXPECT_EQ(logger->GetOverride(), ZEVLOG::kVerbose);
  EXPECT_EQ(S(toggle->text()), "Decrease Logging Level");
  toggle->trigger();
  EXPECT_EQ(logger->GetOverride(), ZEVLOG::kOff);
  EXPECT_EQ(S(toggle->text()), "Increase Logging Level");
}

TEST_F(StatusItemTest, NotificationsRowTogglesThePreference) {
  const boost::shared_ptr<ZEV::IPreferences> preferences = ZEV::IPreferences::Instance();
  preferences->DeleteSetting(L"Notifications");
  SignIn();
  QAction* row = item_->Menus().mShowHideNotificationItem;
  EXPECT_EQ(S(row->text()), "Hide Notifications");
  row->trigger();
  EXPECT_FALSE(preferences->GetBoolSetting(L"Notifications", true));
  EXPECT_EQ(S(row->text()), "Show Notifications");
  SignIn();
  EXPECT_EQ(S(row->text()), "Show Notifications");
  row->trigger();
  EXPECT_TRUE(preferences->GetBoolSetting(L"Notifications", false));
  EXPECT_EQ(S(row->text()), "Hide Notifications");
}

TEST_F(StatusItemTest, RecentlyAddedFoldersRowCarriesTheCount) {
  struct Case {
    long count;
    const char* title;
    bool enabled;
  };
  for (const Case c : {Case{0, "Recently Added Folders", false},
                       Case{3, "Recently Added Folders (3)", true},
                       Case{0, "Recently Added Folders", false}}) {
    SCOPED_TRACE(c.count);
    services_->recentlyAdded = c.count;
    SignIn();
    EXPECT_EQ(S(item_->Menus().recentlyAddedFoldersItem->text()), c.title);
    EXPECT_EQ(item_->Menus().recentlyAddedFoldersItem->isEnabled(), c.enabled);
  }
}

}  // namespace
