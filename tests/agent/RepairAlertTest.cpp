// The repair alert: its texts, its default "No", the answer each button gives; and under a
// real X server (Xvfb) a screenshot of it for a person to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <iostream>
#include <memory>

#include "agent/AgentTestSupport.h"
#include "agent/QtAgentAlerts.h"
#include "support/WhenModalShows.h"

namespace {

const char* const kMessage =
    "We ran into an issue with our configuration: either your Tarnwick folder is missing, or we "
    "can't find some of our configuration files.";
// Compared character for character, including the leading newline and the blank line between the
// paragraphs.
const char* const kInformative =
    "\nClick \"Yes\" if you would like us to fix your configuration for you. We may need to sync "
    "all your files and folders again.\n\nClick \"No\" to shut down the Tarnwick application. "
    "You may need to uninstall and reinstall the application to fix this issue.";

// The question blocks until a button is clicked, so the callback that inspects the box and clicks
// is set up before asking. It copies what it sees into locals, which are compared once the answer
// is back.
TEST(RepairAlert, ShowsTheTextsWithNoAsDefaultAndAnswersTheButtonClicked) {
  ZEVTest::TestApplication();
  struct Case {
    const char* button;
    bool repair;
  };
  for (const Case c : {Case{"No", false}, Case{"Yes", true}}) {
    SCOPED_TRACE(c.button);
    QString message, informative, defaultButton, icon;
    QStringList buttons;
    ZEVTest::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
      message = box.text();
      informative = box.informativeText();
      // With no default button set this gives an empty text, so the comparison with "No" fails
      // instead of the test crashing on a null pointer.
      defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
      icon = box.icon() == QMessageBox::Critical ? "critical" : "other";
      // The loop goes on after the click, so both labels are counted whichever button comes first.
      for (QAbstractButton* button : box.buttons()) {
        buttons << button->text();
        if (button->text() == c.button) {
          button->click();
        }
      }
    });
    EXPECT_EQ(ZEV::QtAgentAlerts().AskWorkspaceRepair(), c.repair);
    EXPECT_EQ(message.toStdString(), kMessage);
    EXPECT_EQ(informative.toStdString(), kInformative);
    EXPECT_EQ(defaultButton.toStdString(), "No");
    EXPECT_EQ(icon.toStdString(), "critical");
    EXPECT_EQ(buttons.size(), 2);
  }
}

// Runs under xvfb-run (see the CMake file): the alert drawn by an X server, saved as a PNG.
TEST(RepairAlertScreenshot, DrawsTheAlertOnARealDisplay) {
  // Comes before the check below because Qt knows its platform name only once the application
  // object exists.
  ZEVTest::TestApplication();
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
  }
  std::unique_ptr<QMessageBox> box = ZEV::QtAgentAlerts::MakeWorkspaceRepairBox();
  box->show();
  box->raise();
  // The native window may not exist right after show(), and until it is exposed there may be
  // nothing drawn to capture. WaitForMoreEvents sleeps between events instead of spinning.
  while (box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // One more round handles paint events still queued, so that the picture is not taken too early.
  QApplication::processEvents();
  EXPECT_GE(box->width(), 500);
  // Takes the window's pixels from the screen instead of having the widget paint itself again, so
  // the picture shows what the X server holds.
  const QPixmap shot = box->screen()->grabWindow(box->winId());
  ASSERT_FALSE(shot.isNull());
  // mkpath also succeeds when the folder is already there, so repeated runs work.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/repair-alert.png");
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

}  // namespace
