// The menu rows' commands, triggered as a user's click does: what each one asks of the agent,
// which web links open, the upgrade link's token fetched without waiting, and the
// synchronise-now row's click.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/SyncNowView.h"
#include "support/LogLines.h"

namespace {

// Drives the tray menu through its actions and widgets against a fake service object that records
// requests as strings in calls. The fixture builds a StatusItem on that fake, signs in and empties
// the record, so that a test sees what its own click caused. The table tests clear the record
// before each click and compare it whole afterwards. The upgrade test also plays the server's part
// by invoking the token callback the fake has kept, and the last two tests send mouse, enter and
// leave events straight to the synchronise-now widget.
typedef std::vector<std::string> Calls;

class MenuCommandsTest : public ::testing::Test {
 protected:
  MenuCommandsTest() : services_(boost::make_shared<ZEVTest::FakeTrayServices>()) {
    // The application must exist before the status item is built, because Qt aborts when a widget
    // such as a QMenu is created without a QApplication.
    ZEVTest::TestApplication();
    item_.reset(new ZEV::StatusItem(services_));
    item_->OnSignInStatusChange(1);
    services_->calls.clear();
  }
  // A token callback left waiting holds the services that hold it.
  ~MenuCommandsTest() override { services_->pendingToken.clear(); }

  // Triggers the row of that name; false when no row has it.
  bool Click(const char* command) {
    // An unknown name becomes false rather than a null dereference, so the caller's ASSERT_TRUE
    // can report it.
    QAction* row = item_->Menus().Command(QString::fromLatin1(command));
    if (row == nullptr) {
      return false;
    }
    row->trigger();
    return true;
  }

  boost::shared_ptr<ZEVTest::FakeTrayServices> services_;
  // Declared after services_ and so destroyed before it; by then the destructor's body has already
  // cleared the waiting token callback.
  std::unique_ptr<ZEV::StatusItem> item_;
};

TEST_F(MenuCommandsTest, EachRowAsksForItsCommand) {
  struct Case {
    const char* command;
    Calls calls;
    const char* logged;  // the Warn line in area Shell, or null
  };
  // Empty calls mean that the row must exist and yet ask nothing of the services;
  // refreshLoggingLevels is such a row but must still log. The three selective-sync rows share one
  // request and differ only in its number, 1, 2 or 3.
  const Case cases[] = {
      {"openWorkspaceFolder", {"ShowWorkspaceRootFolder"}, nullptr},
      {"signIn", {"SignIn"}, nullptr},
      {"sendLogFile", {"SendLogFile"}, nullptr},
      {"showTestNotification", {"ShowTestNotification"}, nullptr},
      {"openLogFileDirectory", {"ShowLogFolder"}, "openLogFileDirectory"},
      {"openTempFileDirectory", {"ShowTempFolder"}, "openTempFileDirectory"},
      {"deleteTempFiles", {"DeleteTempFiles"}, "deleteTempFiles"},
      {"refreshSyncData", {"FullSynchronizeNow"}, "refreshSyncData"},
      {"logFileTransferJobTable", {"LogFileTransferTable(jobs)"}, "logFileTransferJobTable"},
      {"logFileTransferErrorTable", {"LogFileTransferTable(errors)"}, "logFileTransferErrorTable"},
      {"refreshLoggingLevels", {}, "refreshLoggingLevels"},
      {"testRebuildWorkspace", {"RebuildWorkspace"}, "testRebuildWorkspace"},
      {"showInitialWindow", {"ShowSelectiveSyncWindow 1"}, nullptr},
      {"showSelectMenuWindow", {"ShowSelectiveSyncWindow 2"}, nullptr},
      {"showNewFolderWindow", {"ShowSelectiveSyncWindow 3"}, nullptr},
      {"showSelectFolderToSync", {"ShowSelectFolderToSync"}, nullptr},
      {"showRAFolders", {}, nullptr},
      {"genericTestAction", {}, nullptr},
      {"QuitApplicaiton", {"Quit"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    services_->calls.clear();
    // Made anew for each row and before the click, since exactly one line naming the command is
    // expected from it.
    ZEVTest::LogLines log;
    ASSERT_TRUE(Click(c.command));
    EXPECT_EQ(services_->calls, c.calls);
    if (c.logged != nullptr) {
      const auto lines = log.Containing(c.logged);
      // Has to be an ASSERT, because lines[0] is read next and an empty result would be indexed
      // out of range.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("Shell"), std::string::npos) << lines[0];
    }
  }
}

TEST_F(MenuCommandsTest, OnlyHttpAndHttpsLinksOpen) {
  struct Case {
    const wchar_t* link;
    bool opens;
  };
  const Case cases[] = {
      {L"https://help.example.com/desk?topic=sync", true},
      {L"http://127.0.0.1:8080/help", true},
      {L"HTTPS://help.example.com/", true},
      {L"", false},
      {L"help.example.com/desk", false},
      {L"ftp://help.example.com/desk", false},
      {L"file:///etc/passwd", false},
      {L"mailto:help@example.com", false},
      {L"javascript:alert(1)", false},
      {L"https:///no-host", false},
      {L"https://help.example.com/a b", false},
  };
  for (const char* command : {"openHelp", "sendFeedback"}) {
    // Each command must read its own option. When the feedback rows start, the help option still
    // holds the refused "/a b" link, so a feedback command reading the help option would fail on
    // its first row.
    const ZEV::OptionType type =
        std::string(command) == "openHelp" ? ZEV::kOptionLinkHelp : ZEV::kOptionLinkFeedback;
    for (const Case& c : cases) {
      // Copying wchar_t to char one by one keeps the text intact only because these links are
      // plain ASCII; the same holds for the expected call below.
      SCOPED_TRACE(std::string(command) + " " + std::string(c.link, c.link + wcslen(c.link)));
      services_->links[type] = c.link;
      services_->calls.clear();
      ASSERT_TRUE(Click(command));
      const Calls expected =
          c.opens ? Calls{"OpenLink " + std::string(c.link, c.link + wcslen(c.link))} : Calls{};
      EXPECT_EQ(services_->calls, expected);
    }
  }
}

// The token comes from the server: the command returns at once, and the link opens when the
// token arrives (unchanged after a failure).
TEST_F(MenuCommandsTest, UpgradeOpensTheLinkWhenTheTokenArrives) {
  services_->links[ZEV::kOptionLinkUpgradeAccount] = L"https://www.example.com/upgrade?plan=2";
  // The first answer carries an added key; the second equals the link that was sent, which is how
  // a failed fetch looks to the command.
  for (const std::wstring& answered : {std::wstring(L"https://www.example.com/upgrade?plan=2&key=s3cr3t"),
                                       std::wstring(L"https://www.example.com/upgrade?plan=2")}) {
    services_->calls.clear();
    ASSERT_TRUE(Click("doUpgrade"));
    // Comparing the whole record shows that no OpenLink has been asked for while the token is
    // still outstanding.
    EXPECT_EQ(services_->calls,
              Calls{"AddSingleSignOnToken https://www.example.com/upgrade?plan=2"});
    ASSERT_TRUE(services_->pendingToken);
    // Records while the answer is handled: the key belongs in the opened address but must not
    // appear in the log.
    ZEVTest::LogLines log;
    services_->pendingToken(answered);
    EXPECT_EQ(services_->calls.back(), "OpenLink " + std::string(answered.begin(), answered.end()));
    EXPECT_TRUE(log.Containing("s3cr3t").empty());
  }

  // A refused link must stop before the token request, so the record stays empty, without even an
  // AddSingleSignOnToken entry.
  services_->links[ZEV::kOptionLinkUpgradeAccount] = L"javascript:alert(1)";
  services_->calls.clear();
  ASSERT_TRUE(Click("doUpgrade"));
  EXPECT_TRUE(services_->calls.empty());
}

// Sends only the release, with no press before it, so the row has to act on the release alone.
// sendEvent delivers before it returns, which lets the caller check the results at once.
void Release(QWidget& widget) {
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

TEST_F(MenuCommandsTest, SyncNowRowAsksForAPassOnlyWhenEnabledAndClosesTheMenu) {
  QMenu& menu = *item_->Menus().trayMenu;
  ZEV::SyncNowView& row = *item_->Menus().syncNowView;
  struct Case {
    bool enabled;
    Calls calls;
  };
  for (const Case& c : {Case{true, {"DoSynchronize(true)"}}, Case{false, {}}}) {
    SCOPED_TRACE(c.enabled);
    services_->calls.clear();
    row.SetEnabled(c.enabled);
    // popup returns at once, whereas exec would block here until the menu closed. The menu is
    // opened again for each case because the click closes it, even when the row is disabled.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    Release(row);
    EXPECT_EQ(services_->calls, c.calls);
    EXPECT_FALSE(menu.isVisible());
  }
}

TEST_F(MenuCommandsTest, SyncNowRowHasThreeLooks) {
  ZEV::SyncNowView& row = *item_->Menus().syncNowView;
  QMenu& menu = *item_->Menus().trayMenu;
  menu.popup(QPoint(10, 10));
  row.SetEnabled(true);
  EXPECT_EQ(row.CurrentLook(), ZEV::SyncNowView::Look::kNormal);
  const auto normal = row.ColoursOf(ZEV::SyncNowView::Look::kNormal);
  // Alpha 0 means a fully transparent fill. The label has a fixed grey, while the title follows
  // the palette.
  EXPECT_EQ(normal.fill.alpha(), 0);
  EXPECT_EQ(normal.label, QColor(87, 87, 87));
  EXPECT_EQ(normal.title, row.palette().color(QPalette::Active, QPalette::WindowText));

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&row, &enter);
  EXPECT_EQ(row.CurrentLook(), ZEV::SyncNowView::Look::kHighlighted);
  const auto lit = row.ColoursOf(ZEV::SyncNowView::Look::kHighlighted);
  EXPECT_EQ(lit.fill, row.palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(lit.title, row.palette().color(QPalette::Active, QPalette::HighlightedText));
  EXPECT_EQ(lit.label, lit.title);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&row, &leave);
  EXPECT_EQ(row.CurrentLook(), ZEV::SyncNowView::Look::kNormal);

  row.SetEnabled(false);
  // The pointer entering a disabled row must not light it up: disabled wins over highlighted.
  QApplication::sendEvent(&row, &enter);
  EXPECT_EQ(row.CurrentLook(), ZEV::SyncNowView::Look::kDisabled);
  const auto off = row.ColoursOf(ZEV::SyncNowView::Look::kDisabled);
  EXPECT_EQ(off.fill.alpha(), 0);
  EXPECT_EQ(off.title, row.palette().color(QPalette::Disabled, QPalette::WindowText));
  EXPECT_EQ(off.label, off.title);
  menu.close();
}

}  // namespace
