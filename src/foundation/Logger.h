#pragma once

#include <memory>
#include <string>

#include "foundation/LogAreas.h"

namespace ZEVLOG {

class LogFile;

// Formats log lines and hands them to the log file:
//   [<UTC time>] <pid>:<tid> KTS: [<level>:<area>] <message>   {<file>,<line>}
//
// A line at warning level or worse always lands in the log file at its path,
// also right after that file was deleted; lower levels may reach a deleted
// file for up to LogFile::kLinkCheckInterval (see LogFile::WriteToFile).
//
// Thread contract: any thread may log; lines are serialised by the log file's
// write lock. Default() is the process-wide logger "ViRadazed" in the log
// folder; it is null before static initialisation of the logging source and
// after its destruction, and the call-site macros then log nothing.
class Logger {
 public:
  // <log folder>/<baseName>.log
  explicit Logger(const wchar_t* baseName);
  // <folder>/<baseName>.log: a logger of its own, e.g. for tests.
  Logger(const std::wstring& folder, const wchar_t* baseName);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  static Logger* Default();

  bool IsEnabled(Level level, const wchar_t* area) const;
  // Tag and message, no source tag.
  void Log(Level level, const wchar_t* area, const wchar_t* message);
  // Tag, message and "{file,line}" with the last component of sourceFile.
  void LogSource(Level level, const wchar_t* area, const wchar_t* sourceFile, unsigned long line,
                 const wchar_t* message);
  // Writes "Exception in datastream expression" at level 2 in kLogger.
  void LogFallback(const wchar_t* sourceFile, unsigned long line);

  // The global override's level; SetOverride changes memory only.
  Level GetOverride() const;
  void SetOverride(Level level);
  void StartLogFileRotation();

  LogFile& GetLogFile() { return *logFile_; }

  // "[<time>] <pid>:<tid> KTS: [<level>:<area>] "
  static std::wstring FormatTag(Level level, const wchar_t* area);
  // "{<last path component>,<line>}"
  static std::wstring FormatSourceTag(const wchar_t* sourceFile, unsigned long line);

 private:
  const wchar_t* fallbackText_;
  std::unique_ptr<LogFile> logFile_;
};

}  // namespace ZEVLOG
