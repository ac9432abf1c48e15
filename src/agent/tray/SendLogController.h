#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPlainTextEdit;

namespace ZEV {

// The send-log dialog ("SendLogWindow"): the user describes the problem and may leave
// detailed logging on. run() answers 1 when the user sends, 0 when the dialog is cancelled or
// closed.
//
// Thread contract: main thread only; one dialog lives for one run.
class SendLogController : public QDialog {
  Q_OBJECT
 public:
  explicit SendLogController(QWidget* parent = nullptr);

  int run();
  // The send button's action: keeps the texts and ends the dialog with 1.
  void sendLog();

  QString problemDescription() const { return mProblemDescription; }
  void setProblemDescription(const QString& text) { mProblemDescription = text; }
  bool turnOnLogging() const { return mTurnOnLogging; }
  void setTurnOnLogging(bool on) { mTurnOnLogging = on; }
  QCheckBox* loggingCheck() const { return mLoggingCheck; }
  QPlainTextEdit* description() const { return mDescription; }

 private:
  QPlainTextEdit* mDescription;
  QCheckBox* mLoggingCheck;
  QString mProblemDescription;
  bool mTurnOnLogging = true;
};

}  // namespace ZEV
