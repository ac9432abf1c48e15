// The notification manager with the agent's own windows (no notification service on the
// bus): queueing, summaries, settings, the window chain and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <boost/make_shared.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMarkup.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotificationWindowController.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "agent/notify/NotifyTestSupport.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "support/LogLines.h"

namespace {

using Handler = boost::shared_ptr<ZEV::NotificationWindowOnClickHandler>;

Handler OpenFolder(const std::wstring& path) {
  return boost::make_shared<ZEV::OnNotificationClickOpenFolder>(path);
}

class NotificationManagerTest : public ::testing::Test {
 protected:
  // All three settings are written for each test because some tests change or delete them. Display
  // times of 600 seconds keep windows from closing by themselves where a test counts them.
  void SetUp() override {
    ZEVTest::TestApplication();
    prefs_->SetSetting(L"Notifications", true);
    prefs_->SetSetting(L"NotDisplay", std::wstring(L"600"));
    prefs_->SetSetting(L"AlertNotDisplay", std::wstring(L"600"));
    manager_ = ZEV::NotificationManager::Instance();
  }
  // Closes the windows before the notification side is shut down, and leaves the shared manager
  // empty for the next test.
  void TearDown() override {
    manager_->CloseAllMessages();
    ZEV::NotificationUX::ShutdownNotificationUX();
  }

  // Oldest first, in the order of Shown(), so tests can check the order as well as the texts.
  std::vector<std::wstring> ShownTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& shown : manager_->Shown()) {
      texts.push_back(shown->Text());
    }
    return texts;
  }

  // The running number keeps the texts of one call apart: a count of 5 with "m" gives m0 to m4.
  // Messages of type Immediate skip the queue and are on screen when this returns.
  void Queue(ZEV::NotificationType type, int count, const std::wstring& text = L"t") {
    for (int i = 0; i < count; ++i) {
      manager_->AddMessage(text + std::to_wstring(i), OpenFolder(L"/w"), type);
    }
  }

  boost::shared_ptr<ZEV::IPreferences> prefs_ = ZEV::IPreferences::Instance();
  boost::shared_ptr<ZEV::NotificationManager> manager_;
};

TEST_F(NotificationManagerTest, TurnedOffQueuesButShowsNothing) {
  prefs_->SetSetting(L"Notifications", false);
  Queue(ZEV::FileAdded, 2);
  EXPECT_EQ(2u, manager_->QueuedCount());
  // Emptying the queue while turned off means that old messages do not pop up when notifications
  // are turned on again.
  manager_->ShowAllMessages();
  EXPECT_EQ(0u, manager_->QueuedCount());
  manager_->AddMessage(ZEV::SyncPausedMessage(), Handler(), ZEV::Alert);
  manager_->AddMessage(L"now", Handler(), ZEV::Immediate);
  EXPECT_TRUE(manager_->Shown().empty());
}

// The limit lies between five and six: up to five messages get a window each, from six on the
// queue is reduced to one summary for each kind.
TEST_F(NotificationManagerTest, FiveAreShownOneByOneSixAreSummarised) {
  Queue(ZEV::FileModified, 5, L"m");
  manager_->ShowAllMessages();
  EXPECT_EQ((std::vector<std::wstring>{L"m0", L"m1", L"m2", L"m3", L"m4"}), ShownTexts());
  // Messages on screen count towards the limit, so the five from above have to go before the next
  // round.
  manager_->CloseAllMessages();

  // Eight messages, over the limit. Added, deleted and modified files appear in the summary as 3,
  // 1 and 2; the two renames count towards the limit but have no figure in the text.
  Queue(ZEV::FileAdded, 3);
  Queue(ZEV::FileDeleted, 1);
  Queue(ZEV::FileModified, 2);
  Queue(ZEV::FileRenamed, 2);
  manager_->ShowAllMessages();
  ASSERT_EQ(1u, manager_->Shown().size());
  EXPECT_EQ(ZEV::FileSummaryMessage(3, 1, 2), manager_->Shown()[0]->Text());
  EXPECT_EQ(L"NotificationClickOpenRootFolder:", manager_->Shown()[0]->ClickAction());
  EXPECT_EQ(0u, manager_->QueuedCount());
  manager_->CloseAllMessages();

  // Shown ones count too: three on screen and three queued are summarised, in order.
  Queue(ZEV::Immediate, 3, L"on screen");
  Queue(ZEV::FolderAdded, 1, L"folder");
  Queue(ZEV::RecentlyAddedFolder, 1, L"reminder");
  Queue(ZEV::FileDeleted, 1, L"file");
  manager_->ShowAllMessages();
  // The windows already on screen stay as they are and three summaries follow. Their order is
  // fixed as files, folders, reminders, although the queue held folder, reminder, file.
  EXPECT_EQ((std::vector<std::wstring>{L"on screen0", L"on screen1", L"on screen2",
                                       ZEV::FileSummaryMessage(0, 1, 0),
                                       ZEV::FolderSummaryMessage(1, 0),
                                       ZEV::RecentlyAddedFolderSummaryMessage(1)}),
            ShownTexts());
  ASSERT_EQ(6u, manager_->Shown().size());
  EXPECT_EQ(L"NotificationClickSSRAFolderAgg:", manager_->Shown()[5]->ClickAction());

  // Six on screen and nothing queued: nothing more.
  manager_->ShowAllMessages();
  EXPECT_EQ(6u, manager_->Shown().size());
}

// Six messages exceed the limit, but none is of a kind that a summary counts. No summary full of
// zeros is shown, and the queue is emptied all the same.
TEST_F(NotificationManagerTest, RenamesAndMovesAloneAreNotSummarised) {
  Queue(ZEV::FileRenamed, 2);
  Queue(ZEV::FolderRenamed, 2);
  Queue(ZEV::FolderMoved, 2);
  manager_->ShowAllMessages();
  EXPECT_TRUE(manager_->Shown().empty());
  EXPECT_EQ(0u, manager_->QueuedCount());
}

TEST_F(NotificationManagerTest, EqualRemindersAreQueuedOnceAddedFilesAlways) {
  manager_->AddMessage(L"reminder", Handler(), ZEV::RecentlyAddedFolder);
  manager_->AddMessage(L"reminder", Handler(), ZEV::RecentlyAddedFolder);
  manager_->AddMessage(L"same.txt", Handler(), ZEV::FileAdded);
  manager_->AddMessage(L"same.txt", Handler(), ZEV::FileAdded);
  // Three messages remain of the four added, few enough to be shown one by one, so the dropped
  // reminder and the order can be read off the texts.
  manager_->ShowAllMessages();
  EXPECT_EQ((std::vector<std::wstring>{L"reminder", L"same.txt", L"same.txt"}), ShownTexts());
}

TEST_F(NotificationManagerTest, DisplayTimesAreTheLeadingNumber) {
  struct Case {
    const wchar_t* text;
    int seconds;
  };
  // Digits are read up to the first other character, so "15abc" gives 15. A leading blank is
  // skipped, and text without a leading number gives 0.
  for (const Case& c : {Case{L"15abc", 15}, Case{L"x", 0}, Case{L" 7", 7}, Case{L"", 0}}) {
    prefs_->SetSetting(L"NotDisplay", std::wstring(c.text));
    manager_->CheckDisplaySettings();
    EXPECT_EQ(c.seconds, manager_->DisplayTime()) << "\"" << ZEV::WideToUTF8(c.text) << "\"";
  }
  // A missing setting is not the same as an empty one: the empty text above gave 0, while a
  // deleted setting falls back to 10 seconds, or 30 for alerts.
  prefs_->DeleteSetting(L"NotDisplay");
  prefs_->DeleteSetting(L"AlertNotDisplay");
  manager_->CheckDisplaySettings();
  EXPECT_EQ(10, manager_->DisplayTime());
  EXPECT_EQ(30, manager_->AlertDisplayTime());
}

TEST_F(NotificationManagerTest, WindowsStackFromTheCornerAndCloseUp) {
  Queue(ZEV::Immediate, 3, L"w");  // w0 oldest, w2 newest
  ASSERT_EQ(3u, manager_->Shown().size());
  // Plain pointers that do not keep the windows alive. After windows[1] is closed below it is not
  // used again.
  std::vector<ZEV::NotificationWindowController*> windows;
  for (const auto& shown : manager_->Shown()) {
    ASSERT_FALSE(shown->UsesNotificationCenter());
    windows.push_back(shown->Window());
  }
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  // One place in the stack is a window's height plus a gap of 10. The sums below hold because the
  // three windows are equally high.
  const int step = windows[0]->height() + 10;
  // Top right of the free screen area, 10 in from both edges. On an area 1024 wide starting at 0,
  // a window 300 wide would have its left edge at 1024 - 300 - 10 = 714.
  const QPoint corner(free.x() + free.width() - windows[0]->width() - 10, free.y() + 10);
  // The newest window takes the corner and pushes older ones down, so w2 is at the top and w0 two
  // steps below it.
  EXPECT_EQ(corner, windows[2]->TargetPosition());
  EXPECT_EQ(corner + QPoint(0, step), windows[1]->TargetPosition());
  EXPECT_EQ(corner + QPoint(0, 2 * step), windows[0]->TargetPosition());

  // Closing takes effect at once: w1 leaves the list, w2 keeps the corner and w0 is sent from two
  // steps down to one.
  windows[1]->close();
  EXPECT_EQ((std::vector<std::wstring>{L"w0", L"w2"}), ShownTexts());
  EXPECT_EQ(corner, windows[2]->TargetPosition());
  EXPECT_EQ(corner + QPoint(0, step), windows[0]->TargetPosition());
  // The target is set straight away, but the window itself gets there only while events run, hence
  // the wait for pos().
  EXPECT_TRUE(ZEVTest::WaitWithEvents([&] { return windows[0]->pos() == corner + QPoint(0, step); }));
}

TEST_F(NotificationManagerTest, AClickRunsTheActionAndTheWindowStays) {
  ZEVTest::ScopedUIAppManager app;
  manager_->AddMessage(ZEV::FileDeletedMessage(L"a.txt", L"", false), OpenFolder(L"/w/a:b"),
                       ZEV::Immediate);
  ZEV::NotificationWindowController* window = manager_->Shown().at(0)->Window();
  // The highlighting in the message text reaches the window as a plain bold tag.
  EXPECT_EQ(QStringLiteral("<b>a.txt</b> was deleted from Tarnwick"), window->MessageHtml());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers the press before it returns, so the recorded call can be checked without
  // waiting. The press alone triggers the action; no release is sent.
  QApplication::sendEvent(window, &press);
  EXPECT_EQ(std::vector<std::wstring>{L"folder /w/a:b"}, app.UI().calls);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(1u, manager_->Shown().size());
}

TEST_F(NotificationManagerTest, WindowsCloseAfterTheirTimeEvenWhenForgotten) {
  // With 0 seconds a window closes as soon as its timer gets to run. That takes the event loop, so
  // both windows are still there for the count right after Queue().
  prefs_->SetSetting(L"NotDisplay", std::wstring(L"0"));
  Queue(ZEV::Immediate, 2, L"brief");
  ASSERT_EQ(2u, manager_->Shown().size());
  EXPECT_TRUE(ZEVTest::WaitWithEvents([&] { return manager_->Shown().empty(); }));

  // Forgotten by the manager, the window still closes by its timer and reaches nothing freed.
  Queue(ZEV::Immediate, 1, L"forgotten");
  // Fetched before HideAllMessages(), after which the manager no longer leads to the window.
  // QPointer turns null when the window is deleted, so the wait proves it is destroyed and not
  // just hidden.
  const QPointer<ZEV::NotificationWindowController> window = manager_->Shown().at(0)->Window();
  manager_->HideAllMessages();
  EXPECT_TRUE(ZEVTest::WaitWithEvents([&] { return window.isNull(); }));
  EXPECT_TRUE(manager_->Shown().empty());
}

TEST(NotificationClickTest, SerialisedActionsComeBackWhole) {
  struct Case {
    std::wstring text;
    std::wstring action;  // serialised again; empty: none
  };
  // A colon inside a path survives the round trip. The type name has to match as a whole, so
  // OpenFolderX gives no handler, while a text without any colon is accepted for NULL and comes
  // back with one.
  const std::vector<Case> cases = {
      {L"NotificationClickOpenFolder:/a:b", L"NotificationClickOpenFolder:/a:b"},
      {L"NotificationClickOpenFolder:", L"NotificationClickOpenFolder:"},
      {L"NotificationClickOpenFile:/w/x.txt", L"NotificationClickOpenFile:/w/x.txt"},
      {L"NotificationClickOpenRootFolder:", L"NotificationClickOpenRootFolder:"},
      {L"NotificationClickViewAccount:", L"NotificationClickViewAccount:"},
      {L"NotificationClickNULL", L"NotificationClickNULL:"},
      {L"NotificationClickOpenFolderX:/a", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    const auto handler = ZEV::NotificationWindowOnClickHandler::deserializeNotification(c.text);
    EXPECT_EQ(c.action, handler ? handler->serialize() : std::wstring()) << ZEV::WideToUTF8(c.text);
  }
  // Created after the cases above and just before the call it watches, so their log lines are kept
  // out of the count of one.
  ZEVTest::LogLines log;
  EXPECT_FALSE(ZEV::NotificationWindowOnClickHandler::deserializeNotification(
      L"NotificationClickSSRAFolder:"));
  EXPECT_EQ(1u, log.Containing("Unable to rehydrate NotificationClickSSRAFolder").size());
}

// Three of the agent's own windows as a user sees them, drawn by a real X server.
TEST_F(NotificationManagerTest, ScreenshotOfThreeStackedWindows) {
  // Other platform plugins have no X server to draw the windows, so the test is skipped there and
  // not failed.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
  }
  // The angle brackets in the name must show up in the picture as typed and not vanish as markup.
  manager_->AddMessage(ZEV::FileAddedMessage(L"Quarterly report <final>.docx", L"", false),
                       Handler(), ZEV::Immediate);
  manager_->AddMessage(ZEV::FolderDeletedMessage(L"Holiday photos", L"", true, true), Handler(),
                       ZEV::Immediate);
  manager_->AddMessage(ZEV::FileSummaryMessage(3, 1, 2), Handler(), ZEV::Immediate);
  // back() is the newest window, in the corner, and front() the oldest, at the bottom of the
  // stack. Together they mark the top and bottom of the picture.
  const QPoint corner = manager_->Shown().back()->Window()->TargetPosition();
  const QPoint oldest = manager_->Shown().front()->Window()->TargetPosition();
  // Taking the picture earlier could catch the oldest window on its way down or the newest one not
  // yet on screen.
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] {
    return manager_->Shown().front()->Window()->pos() == oldest &&
           manager_->Shown().back()->Window()->isVisible();
  }));
  // The stack with a margin of 20 at the sides and 10 above and below. With windows 80 high a step
  // is 90, so the height comes to 180 + 80 + 20 = 280.
  const QRect area(corner.x() - 20, corner.y() - 10,
                   manager_->Shown().back()->Window()->width() + 40,
                   oldest.y() - corner.y() + manager_->Shown().back()->Window()->height() + 20);
  // Window 0 stands for the whole screen, so the area is in screen coordinates and the picture
  // shows the windows together as they are stacked.
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
      0, area.x(), area.y(), area.width(), area.height());
  // The macro has to be a string literal, since the file name below is joined to it at compile
  // time. mkpath() also succeeds when the directory already exists.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/notification-windows.png");
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

}  // namespace
