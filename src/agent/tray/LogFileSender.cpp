/*
 * Runs the modal send-log dialog and turns a confirmed answer into one upload call for the
 * session's user. The outcome arrives in a static callback, which uses no state of the sender.
 */
#include "agent/tray/LogFileSender.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "agent/tray/SendLogController.h"
#include "serverapi/calls/WsPostLogFile.h"
#include "session/Credentials.h"
#include "session/Session.h"

namespace ZEV {

LogFileSender::LogFileSender() = default;
LogFileSender::~LogFileSender() = default;

void LogFileSender::SendLogFile(const boost::shared_ptr<Session>& session) {
  SendLogController dialog;
  // The result 1 comes from SendLogController::sendLog through done(1); Cancel ends in reject,
  // which gives 0 and stops here.
  if (dialog.run() != 1 || !session) {
    return;
  }
  const std::wstring user = session->GetCredentials()->Username();
  // Held in a member so that the call object is still referenced after this method returns.
  mLogUpload = WsPostLogFile::CreateInstance(session, user,
                                             dialog.problemDescription().toStdWString());
  mLogUpload->ExecuteCall(&LogFileSender::LogFileSendComplete);
}

void LogFileSender::LogFileSendComplete(bool succeeded) {
  if (!succeeded) {
    MakeSendFailureBox()->exec();
  }
}

std::unique_ptr<QMessageBox> LogFileSender::MakeSendFailureBox() {
  std::unique_ptr<QMessageBox> box(new QMessageBox());
  box->setText(QCoreApplication::translate(
      "Tarnwick",
      "The Tarnwick Workspaces was unable to send the log file. Please check your internet "
      "connection."));
  box->setInformativeText(QString());
  // The box owns the button that addButton returns, so nothing here deletes it.
  box->setDefaultButton(
      box->addButton(QCoreApplication::translate("Tarnwick", "Ok"), QMessageBox::AcceptRole));
  return box;
}

}  // namespace ZEV
