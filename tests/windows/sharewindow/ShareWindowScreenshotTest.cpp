// The share window in each of its states as a user sees it: drawn by a real X server (Xvfb, see
// the CMake file) and saved as PNGs under the build folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>
#include <functional>
#include <iostream>

#include "agent/AgentTestSupport.h"
#include "foundation/TestAppManager.h"
#include "foundation/options/OptionType.h"
#include "windows/sharewindow/CommandCapableTextView.h"
#include "windows/sharewindow/EmailTokenField.h"
#include "windows/sharewindow/ShareManageWindowController.h"
#include "windows/sharewindow/ShareWindowLayout.h"
#include "windows/sharewindow/ShareWindowTestSupport.h"

namespace {

using Window = ZEV::ShareManageWindowController;

// Olga's accountId "owner" places her in workspace W1, which owns the folder. The others cover
// accepted, invited and declined, with both permissions and one missing name.
const std::vector<ZEVTest::Participant> kParticipants = {
    {"olga@tarnwick.example", "OWNER", true, "owner", "Olga"},
    {"ann@x.org", "ACCEPTED", true, "a1", "Ann"},
    {"bob@y.net", "INVITED", false, "a2", "Bob"},
    {"cy@z.com", "DECLINED", false, "a3", ""},
};

TEST(ShareWindowScreenshot, DrawsEachStateOnARealDisplay) {
  ZEVTest::TestApplication();
  // Only the xcb platform draws to an X server whose screen can be grabbed. Under another platform
  // plugin the test skips and does not fail.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
  }
  ZEVTest::ScopedTestAppManager appManager;
  auto host = boost::make_shared<ZEVTest::RecordingShareWindowHost>();
  // The size limit is 2 * 1024^3 = 2147483648 bytes. The ULL suffix keeps the product in 64 bits,
  // since it is one more than a 32-bit int can hold.
  host->options[ZEV::kOptionMaxFileSize] =
      ZEV::OptionInformation(0, ZEV::kOptionMaxFileSize, false, 2ULL * 1024 * 1024 * 1024);
  auto manager = boost::make_shared<ZEVTest::RecordingShareManager>();
  // The factory drops the callback and the manager only records, so no answer arrives by itself.
  // Each shot has to call the window's entry points to leave the connecting state.
  Window window(host, [manager](boost::shared_ptr<ZEV::IShareManagerCallback>) { return manager; });
  const QString folder = QStringLiteral("/home/u/Tarnwick/Plans");
  const auto& v = window.views();

  struct Shot {
    const char* name;
    std::function<void()> arrange;
  };
  // The shots run in this order on one window, so whatever a shot does not set again carries over
  // from the one before. The lambdas capture locals by reference and are valid only inside this
  // test.
  const Shot shots[] = {
      {"share-window-0-owner-share",
       [&] {
         window.showSharingPane(folder);
         window.folderDataLoaded(ZEVTest::Participants(true, kParticipants), "shared", "owner",
                                 false);
         v.tokenField->setText("Dan <dan@x.org>, erin@x.org");
         v.invitationText->setPlainText("Here are the plans for next year.");
         // Button 0 is the view-only permission, which also brings up the requires-login box, so
         // the picture includes it.
         v.permissionsRadios->button(0)->click();
       }},
      {"share-window-0-owner-manage",
       [&] {
         window.showManagePane(folder);
         window.folderDataLoaded(ZEVTest::Participants(true, kParticipants), "shared", "owner",
                                 true);
       }},
      {"share-window-1-participant",
       [&] {
         window.showSharingPane(folder);
         window.folderDataLoaded(ZEVTest::Participants(false, kParticipants), "shared", "owner",
                                 false);
       }},
      {"share-window-1-participant-manage",
       [&] {
         window.showManagePane(folder);
         window.folderDataLoaded(ZEVTest::Participants(false, kParticipants), "shared", "owner",
                                 false);
       }},
      {"share-window-2-connecting", [&] { window.showSharingPane(folder); }},
      {"share-window-3-cannot-share",
       [&] {
         // Opening comes first because canNotShareError is an answer to the folder request, and
         // opening again would return the window to connecting.
         window.showSharingPane(folder);
         window.canNotShareError();
       }},
  };
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    shot.arrange();
    // windowHandle() is null until the native window exists, and the X server exposes it some time
    // after show. Grabbing earlier could save an empty picture. WaitForMoreEvents sleeps between
    // events, and the loop has no time limit of its own.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // repaint() draws at once, without waiting for a queued paint event; the event pass after it
    // handles what is still pending before the grab.
    window.repaint();
    QApplication::processEvents();
    // Reads the pixels back from the screen, so the picture holds what the display server shows
    // and not a separate rendering of the widgets.
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    ASSERT_FALSE(picture.isNull());
    const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + shot.name + ".png";
    ASSERT_TRUE(picture.save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;
  }
}

}  // namespace
