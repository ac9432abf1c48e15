/*
 * Builds a modal form for a problem description and a logging choice. Two fields hold the values
 * between runs: run copies them into the widgets, and sendLog copies the widgets back before
 * closing. Cancel skips that copy, so the fields keep what was last sent.
 */
#include "agent/tray/SendLogController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "agent/Translation.h"

namespace ZEV {

SendLogController::SendLogController(QWidget* parent)
    : QDialog(parent), mDescription(new QPlainTextEdit(this)), mLoggingCheck(new QCheckBox(this)) {
  setObjectName(QStringLiteral("SendLogWindow"));
  setWindowTitle(Tr("Send Log File"));
  // Passing the dialog installs the layout on it; the widgets are the dialog's children and are
  // deleted with it.
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(Tr("Please describe the problem you are having with Tarnwick:"), this);
  prompt->setWordWrap(true);
  layout->addWidget(prompt);
  mDescription->setObjectName(QStringLiteral("description"));
  mDescription->setMinimumSize(380, 140);
  layout->addWidget(mDescription);
  mLoggingCheck->setObjectName(QStringLiteral("loggingCheck"));
  mLoggingCheck->setText(Tr("Turn on detailed logging"));
  mLoggingCheck->setChecked(mTurnOnLogging);
  layout->addWidget(mLoggingCheck);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* send = buttons->addButton(Tr("Send"), QDialogButtonBox::AcceptRole);
  send->setObjectName(QStringLiteral("sendButton"));
  send->setDefault(true);
  buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("cancelButton"));
  // Send goes to sendLog, not straight to accept, so the input is stored before the dialog closes.
  connect(send, &QPushButton::clicked, this, &SendLogController::sendLog);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int SendLogController::run() {
  mDescription->setPlainText(mProblemDescription);
  mLoggingCheck->setChecked(mTurnOnLogging);
  return exec();
}

void SendLogController::sendLog() {
  mProblemDescription = mDescription->toPlainText();
  mTurnOnLogging = mLoggingCheck->isChecked();
  // Ends the exec call in run, which returns this 1 to its caller.
  done(1);
}

}  // namespace ZEV
