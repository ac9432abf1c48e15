#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/LogFileRotateExecutor.h"

namespace ZEVLOG {

// The append-only log file and its rotation. The file stays open between
// lines (a pass writes thousands); rotation closes it after the rename, so the
// next line opens the new file. Rotated files are <prefix>1.log (newest) to
// <prefix>6.log (oldest) beside it.
//
// Thread contract: any thread may call WriteToFile, CheckRotation and the
// path getters. mWriteLock guards mFile and the rename of the current file; the older
// generations are shifted outside it. Lines are written outside the lock: each is one
// write(2) on a descriptor opened with O_APPEND, which the kernel keeps whole. mRunLock guards
// mRunning and is the mutex of mWakeUp. Start/StopLogFileRotation are called
// by the owner (not from the rotation thread). Nothing here logs: a failure
// inside the logger must not recurse into it.
class LogFile {
 public:
  static constexpr std::uint64_t kRotateAboveBytes = 0x1400000;  // 20 MiB
  static constexpr int kGenerations = 6;
  // The longest a line that does not ask for it goes without a look at
  // whether the open file is still linked (see WriteToFile).
  static constexpr std::chrono::milliseconds kLinkCheckInterval{1000};

  // The file <log folder>/<baseName>.log. The folder comes from
  // IConfiguration::GetLogFolderspec() at the first use, not here: the
  // default logger is built during static initialisation, before a test (or
  // the program) has settled its environment.
  explicit LogFile(const wchar_t* baseName);
  // The file <folder>/<baseName>.log (an empty folder means the log folder).
  LogFile(const std::wstring& folder, const wchar_t* baseName);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends tag + message [+ "   " + sourceTag] + "\n" with one write(2), so
  // the line survives a crash of the agent. The folder is made (0700) when
  // missing; a line that cannot be written is dropped silently.
  //
  // A log file deleted under the agent (its folder cleaned out) is opened
  // afresh. With checkLink the line looks at the open file first, so it
  // lands in the file at the path; otherwise the look is taken at most once
  // per kLinkCheckInterval, and the lines of that span may go to the deleted
  // file: a pass writes thousands of lines, and a look per line doubled the
  // system calls of logging.
  void WriteToFile(const wchar_t* tag, const wchar_t* sourceTag, const wchar_t* message,
                   bool checkLink = true);
  // As WriteToFile, with the parts as texts; an empty sourceTag adds nothing.
  void WriteLine(std::wstring_view tag, std::wstring_view message, std::wstring_view sourceTag,
                 bool checkLink = true);

  // Starts the thread that checks at once and then daily; no-op while running.
  void StartLogFileRotation();
  // Ends the rotation thread and waits for it; returns promptly.
  void StopLogFileRotation();
  // One rotation check, on the calling thread: rotates when the file is
  // larger than kRotateAboveBytes. Failures are swallowed.
  void CheckRotation();

  std::wstring GetLogFilePath();
  // <prefix><generation>.log
  std::wstring GetGenerationPath(int generation);

 private:
  friend class LogFileRotateExecutor;

  void ResolvePaths();
  // The line tag + message [+ "   " + sourceTag] + "\n", written with one write(2).
  void WriteParts(std::wstring_view tag, std::wstring_view message, bool withSource,
                  std::wstring_view sourceTag, bool checkLink);
  // The rotation thread's loop.
  void RotateLogFiles();
  void RotateOldLogFiles();
  void RotateCurrentLogFile();
  // The file opened for appending (its folder made when missing); -1 on failure.
  int OpenForAppend();
  // The open file, closed when the last writer holding it lets go.
  struct OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
  };
  // The open file for the next line, opened (again) when needed; null when it cannot be.
  std::shared_ptr<const OpenFile> FileForLine(bool checkLink);
  // REQUIRES: mWriteLock held.
  void CloseLocked();

  std::once_flag mPathsOnce;
  std::wstring mFolder;  // empty: the log folder, resolved on first use
  std::wstring mBaseName;
  std::wstring mLogFilePath;     // set once under mPathsOnce
  std::wstring mRotationPrefix;  // path without "log", ending in "."
  std::string mLogFilePathUtf8;

  std::mutex mWriteLock;
  std::shared_ptr<const OpenFile> mFile;  // guarded by mWriteLock
  // When the open file was last found linked (or opened); guarded by mWriteLock.
  std::chrono::steady_clock::time_point mLinkCheckedAt;

  std::mutex mRunLock;
  bool mRunning = false;  // guarded by mRunLock
  std::condition_variable mWakeUp;
  std::thread mRotationThread;  // touched by Start/Stop only
  LogFileRotateExecutor mExecutor;
};

}  // namespace ZEVLOG
