#pragma once

#include <memory>

#include "foundation/LogAreas.h"

namespace ZEVLOG {

class LogFile;

// The process-wide logger. Any thread may log; lines are serialised by the
// log file's write lock. Default() is null before static initialisation of the
// logging source and after its destruction.
class Logger {
 public:
  explicit Logger(const wchar_t* baseName);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  static Logger* Default();

  bool IsEnabled(Level level, const wchar_t* area) const;
  void Log(Level level, const wchar_t* area, const wchar_t* message);
  void LogSource(Level level, const wchar_t* area, const wchar_t* sourceFile, unsigned long line,
                 const wchar_t* message);
  // Writes "Exception in datastream expression" at level 2 in kLogger.
  void LogFallback(const wchar_t* sourceFile, unsigned long line);

  Level GetOverride() const;
  void SetOverride(Level level);
  void StartLogFileRotation();

 private:
  const wchar_t* fallbackText_;
  std::unique_ptr<LogFile> logFile_;
};

}  // namespace ZEVLOG
