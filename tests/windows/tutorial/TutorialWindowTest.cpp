// The tutorial offscreen with a host that records what it asks: paging, the last page's
// button and closing on any page.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "windows/tutorial/ITutorialWindowHost.h"
#include "windows/tutorial/TutorialWindowController.h"

namespace {

using ZEV::TutorialWindowController;

// These tests drive a real tutorial window through its methods, button clicks and key presses,
// then compare what is visible and what its host was asked to do. The host double appends one word
// per request to a vector, so comparing the vector checks order and count as well as content. Each
// test declares the host before the window, so the host is destroyed after it. Shown() condenses
// the visible state into one string, which needs run() to have been called first because a widget
// in an unshown window doesn't count as visible.
class RecordingHost : public ZEV::ITutorialWindowHost {
 public:
  void ShowWorkspaceRootFolder() override { calls.push_back("open-folder"); }
  void TutorialWindowClosed() override { calls.push_back("closed"); }
  std::vector<std::string> calls;
};

// "page back continue launch label", with the page from the visible screen.
std::string Shown(const TutorialWindowController& window) {
  const auto& v = window.views();
  // Stays 0 when no screen is visible, which matches no expected string.
  int page = 0;
  const QWidget* screens[] = {v.screen1, v.screen2, v.screen3};
  for (int i = 0; i < 3; ++i) {
    if (screens[i]->isVisible()) {
      // If screens 1 and 2 were both visible, page would already be 1 when i is 1 and this would
      // fail. The check goes on rather than aborting, as the function must still return a string.
      EXPECT_EQ(0, page) << "two pages shown";
      page = i + 1;
    }
  }
  // The window's own page number must agree with the one derived from the widgets.
  EXPECT_EQ(page, window.visibleScreen());
  return std::to_string(page) + (v.backButton->isVisible() ? " back" : "") +
         (v.continueButton->isVisible() ? " continue" : "") +
         (v.launchQuillmoreButton->isVisible() ? " launch" : "") + " / " +
         v.pageLabel->text().toStdString();
}

TEST(TutorialWindowTest, PagingShowsOnePageAndItsButtons) {
  ZEVTest::TestApplication();
  struct Step {
    const char* action;
    const char* shown;
  };
  // All steps run on one window, so each row starts from the page the row before left. Back on
  // page 1 and continue on page 3 must change nothing.
  const Step steps[] = {
      {"", "1 continue / Page 1 of 3"},
      {"back", "1 continue / Page 1 of 3"},
      {"continue", "2 back continue / Page 2 of 3"},
      {"back", "1 continue / Page 1 of 3"},
      {"continue", "2 back continue / Page 2 of 3"},
      {"continue", "3 back launch / Page 3 of 3"},
      {"continue", "3 back launch / Page 3 of 3"},
      {"back", "2 back continue / Page 2 of 3"},
      {"continue", "3 back launch / Page 3 of 3"},
  };
  RecordingHost host;
  TutorialWindowController window(host);
  window.run();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    const std::string action = step.action;
    if (action == "back") {
      window.backPressed();
    } else if (action == "continue") {
      window.continuePressed();
    }
    EXPECT_EQ(step.shown, Shown(window));
  }
  // Includes the continue step taken on page 3: continuePressed() there neither launches nor
  // closes.
  EXPECT_TRUE(host.calls.empty());
}

TEST(TutorialWindowTest, TheLastPagesButtonOpensTheFolderClosingOnAnyPageDoesNot) {
  ZEVTest::TestApplication();
  const struct {
    int page;
    bool launch;
    std::vector<std::string> calls;
  } rows[] = {
      {3, true, {"open-folder", "closed"}},
      {1, false, {"closed"}},
      {2, false, {"closed"}},
      {3, false, {"closed"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.page) + (row.launch ? " launch" : " close"));
    RecordingHost host;
    TutorialWindowController window(host);
    window.run();
    // A new window starts on page 1, so page 3 takes two clicks and page 1 takes none.
    for (int page = 1; page < row.page; ++page) {
      window.views().continueButton->click();
    }
    if (row.launch) {
      window.views().launchQuillmoreButton->click();
    } else {
      window.close();
    }
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(row.calls, host.calls);
  }
}

// The keys of a desktop dialog: Return goes on (and on the last page opens the folder as its
// button does), Escape closes on any page.
TEST(TutorialWindowTest, ReturnGoesOnAndEscapeCloses) {
  ZEVTest::TestApplication();
  const struct {
    std::vector<Qt::Key> keys;
    std::vector<std::string> calls;
    // Where the keys should leave the window.
    int page;  // 0: closed
  } rows[] = {
      {{Qt::Key_Return}, {}, 2},
      {{Qt::Key_Enter, Qt::Key_Return}, {}, 3},
      {{Qt::Key_Return, Qt::Key_Return, Qt::Key_Return}, {"open-folder", "closed"}, 0},
      {{Qt::Key_Escape}, {"closed"}, 0},
      {{Qt::Key_Return, Qt::Key_Return, Qt::Key_Escape}, {"closed"}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys.size());
    RecordingHost host;
    TutorialWindowController window(host);
    window.run();
    for (const Qt::Key key : row.keys) {
      // Where the user's keys go: the focused control, else the window.
      QWidget* focus = window.focusWidget();
      // Qt reports the numeric pad's key as Key_Enter with the keypad modifier, and the main one
      // as Key_Return without it.
      QTest::keyClick(focus != nullptr ? focus : &window, key,
                      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    EXPECT_EQ(row.calls, host.calls);
    EXPECT_EQ(row.page != 0, window.isVisible());
    if (row.page != 0) {
      EXPECT_EQ(row.page, window.visibleScreen());
    }
  }
}

}  // namespace
