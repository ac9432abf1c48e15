#pragma once

namespace ZEVLOG {

class LogFile;

// The body of the rotation thread: runs the log file's check loop until the
// log file stops it.
class LogFileRotateExecutor {
 public:
  explicit LogFileRotateExecutor(LogFile* logFile) : mLogFile(logFile) {}
  void operator()() const;

 private:
  LogFile* mLogFile;  // not owned; the LogFile joins the thread before it goes
};

}  // namespace ZEVLOG
