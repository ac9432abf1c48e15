// The send-log dialog answers 1 with the texts the user left when sent, 0 when cancelled; the
// failed post's alert.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "agent/AgentTestSupport.h"
#include "agent/tray/LogFileSender.h"
#include "agent/tray/SendLogController.h"
#include "support/WhenModalShows.h"

namespace {

// Carries two modal windows through to their end without a user. Each test registers a function
// with WhenModalShows before it starts the blocking call; that function works on the window while
// it is shown and clicks a button, which lets the call return. What the user would have left or
// seen is compared afterwards.
TEST(SendLogController, AnswersOneWithTheTextsWhenSentAndZeroWhenCancelled) {
  ZEVTest::TestApplication();
  struct Case {
    const char* name;
    const char* typed;
    bool loggingOn;
    const char* button;
    int result;
  };
  const Case cases[] = {
      {"sent empty, logging left on", "", true, "sendButton", 1},
      {"sent with text, logging off", "Files stopped syncing", false, "sendButton", 1},
      {"cancelled", "never sent", true, "cancelButton", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case, so the defaults checked below, an empty text and logging on,
    // cannot be left over from the previous row.
    ZEV::SendLogController dialog;
    EXPECT_EQ(dialog.objectName().toStdString(), "SendLogWindow");
    EXPECT_TRUE(dialog.problemDescription().isEmpty());
    EXPECT_TRUE(dialog.turnOnLogging());
    ZEVTest::WhenModalShows<ZEV::SendLogController>([&c](ZEV::SendLogController& shown) {
      shown.description()->setPlainText(QString::fromUtf8(c.typed));
      // The second row unticks the box against its default, which shows that turnOnLogging reads
      // the user's choice.
      shown.loggingCheck()->setChecked(c.loggingOn);
      shown.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    });
    EXPECT_EQ(dialog.run(), c.result);
    // After a cancel only the result 0 is checked; the texts are left open.
    if (c.result == 1) {
      EXPECT_EQ(dialog.problemDescription().toStdString(), c.typed);
      EXPECT_EQ(dialog.turnOnLogging(), c.loggingOn);
    }
  }
}

TEST(SendLogController, FailedPostShowsTheAlert) {
  ZEVTest::TestApplication();
  // Filled by reference from inside the callback, because the box is read while it is shown and
  // the checks run after it has closed.
  QString text, informative, button;
  ZEVTest::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    informative = box.informativeText();
    button = box.defaultButton()->text();
    box.defaultButton()->click();
  });
  ZEV::LogFileSender::LogFileSendComplete(false);
  EXPECT_EQ(text.toStdString(),
            "The Tarnwick Workspaces was unable to send the log file. Please check your internet "
            "connection.");
  EXPECT_TRUE(informative.isEmpty());
  EXPECT_EQ(button.toStdString(), "Ok");
  // Success shows nothing (a modal alert here would never return).
  ZEV::LogFileSender::LogFileSendComplete(true);
}

}  // namespace
