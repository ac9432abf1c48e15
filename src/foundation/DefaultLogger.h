#pragma once

namespace ZEVLOG {

class Logger;

// Holder of the process-wide logger: one static instance in its source file
// makes the logger during static initialisation and deletes it at exit.
// Logger::Default() returns mDefaultLogger.
class DefaultLogger {
 public:
  DefaultLogger();
  ~DefaultLogger();
  DefaultLogger(const DefaultLogger&) = delete;
  DefaultLogger& operator=(const DefaultLogger&) = delete;

  static Logger* mDefaultLogger;
};

}  // namespace ZEVLOG
