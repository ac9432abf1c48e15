// Bringing the agent's windows to the front where the desktop refuses the agent the focus: the
// first pass puts them on top, the pass 2 seconds later takes them off it, and nothing follows.
// Runs under Xvfb without a window manager (see the CMake file), where a window that accepts no
// focus leaves the agent inactive as such a desktop does; skipped elsewhere (the offscreen
// platform activates every window it shows).

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <boost/make_shared.hpp>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"

namespace {

// Counts the native windows made for a widget: each change of its "stays on top" flag while it
// shows makes a new one.
class NativeWindowCount : public QObject {
 public:
  explicit NativeWindowCount(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A re-creation reports the old window's end (no id) and then the new one.
    if (event->type() == QEvent::WinIdChange &&
        static_cast<QWidget*>(watched)->internalWinId() != 0) {
      ++count;
    }
    return false;
  }
};

bool OnTop(const QWidget& window) {
  return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST(ClawToFront, TheTimedPassOnlyLowersTheWindowsWhileTheAgentStaysInactive) {
  ZEVTest::TestApplication();
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display without a window manager (the xvfb test runs this one)";
  }
  ZEV::UIController::Parts parts;
  parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, parts.alerts);

  QWidget window(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  NativeWindowCount made(window);

  ZEV::ZEVLinuxAppDelegate::clawToFront();
  EXPECT_TRUE(OnTop(window));
  EXPECT_EQ(made.count, 1);
  ASSERT_TRUE(delegate.IsClawToFrontPending());

  // The timed pass, with the agent still not active.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !OnTop(window); }, 10000));
  EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  EXPECT_FALSE(delegate.IsClawToFrontPending()) << "another pass would raise the windows again";
  EXPECT_EQ(made.count, 2);
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
