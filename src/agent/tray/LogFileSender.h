#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>

class QMessageBox;

namespace ZEV {

class Session;
class WsPostLogFile;

// The menu's "Send Log File": asks the user for a description in the send-log dialog and,
// when the user sends, posts the problem report for the signed-in account; a failed post is
// told in an alert, a successful one is not. One report is kept under way; the next replaces
// it.
//
// Thread contract: main thread only.
class LogFileSender {
 public:
  LogFileSender();
  ~LogFileSender();

  void SendLogFile(const boost::shared_ptr<Session>& session);
  static void LogFileSendComplete(bool succeeded);

  // The failure alert, made but not shown.
  static std::unique_ptr<QMessageBox> MakeSendFailureBox();

 private:
  boost::shared_ptr<WsPostLogFile> mLogUpload;
};

}  // namespace ZEV
