#include "foundation/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "platform/settings/PosixFiles.h"
#include "platform/settings/PrivateFolder.h"

namespace ZEVLOG {

namespace {

constexpr const wchar_t* kLogExtension = L".log";

bool Exists(const std::string& path) { return ZEV::PathExists(path); }

std::string ToUTF8(const std::wstring& text) {
  try {
    return ZEV::WideToUTF8(text);
  } catch (...) {
    return std::string();
  }
}

}  // namespace

LogFile::LogFile(const wchar_t* baseName) : mBaseName(baseName ? baseName : L""), mExecutor(this) {}

LogFile::LogFile(const std::wstring& folder, const wchar_t* baseName)
    : mFolder(folder), mBaseName(baseName ? baseName : L""), mExecutor(this) {}

LogFile::~LogFile() {
  StopLogFileRotation();
  std::lock_guard<std::mutex> lock(mWriteLock);
  CloseLocked();
}

void LogFile::ResolvePaths() {
  std::call_once(mPathsOnce, [this] {
    std::wstring folder = mFolder;
    if (folder.empty()) {
      try {
        folder = ZEV::IConfiguration::GetLogFolderspec();
      } catch (...) {
        return;
      }
    }
    if (folder.empty() || mBaseName.empty()) {
      return;
    }
    if (folder.back() != L'/') {
      folder += L'/';
    }
    const std::wstring path = folder + mBaseName + kLogExtension;
    const std::string pathUtf8 = ToUTF8(path);
    if (pathUtf8.empty()) {
      return;
    }
    mLogFilePath = path;
    mRotationPrefix = folder + mBaseName + L".";
    mLogFilePathUtf8 = pathUtf8;
  });
}

std::wstring LogFile::GetLogFilePath() {
  ResolvePaths();
  return mLogFilePath;
}

std::wstring LogFile::GetGenerationPath(int generation) {
  ResolvePaths();
  if (mRotationPrefix.empty()) {
    return std::wstring();
  }
  return mRotationPrefix + std::to_wstring(generation) + kLogExtension;
}

void LogFile::WriteToFile(const wchar_t* tag, const wchar_t* sourceTag, const wchar_t* message,
                          bool checkLink) {
  if (tag == nullptr || message == nullptr) {
    return;
  }
  WriteParts(tag, message, sourceTag != nullptr,
             sourceTag != nullptr ? std::wstring_view(sourceTag) : std::wstring_view(), checkLink);
}

void LogFile::WriteLine(std::wstring_view tag, std::wstring_view message,
                        std::wstring_view sourceTag, bool checkLink) {
  WriteParts(tag, message, !sourceTag.empty(), sourceTag, checkLink);
}

void LogFile::WriteParts(std::wstring_view tag, std::wstring_view message, bool withSource,
                         std::wstring_view sourceTag, bool checkLink) {
  ResolvePaths();
  if (mLogFilePath.empty()) {
    return;
  }
  // The parts are converted straight into the bytes of the line: a pass
  // writes thousands of detail lines a second.
  std::string bytes;
  bytes.reserve(tag.size() + message.size() + sourceTag.size() + 4);
  ZEV::AppendUTF8Replacing(bytes, tag);
  ZEV::AppendUTF8Replacing(bytes, message);
  if (withSource) {
    bytes.append("   ", 3);
    ZEV::AppendUTF8Replacing(bytes, sourceTag);
  }
  bytes += '\n';

  const std::shared_ptr<const OpenFile> file = FileForLine(checkLink);
  if (!file) {
    return;
  }
  // One write(2) per line with O_APPEND: the line reaches the kernel before
  // this returns, so it survives a crash of the agent.
  if (!ZEV::WriteAll(file->fd, bytes)) {
    // Opened afresh for the next line, in case the file went away under us.
    std::lock_guard<std::mutex> lock(mWriteLock);
    if (mFile == file) {
      CloseLocked();
    }
  }
}

std::shared_ptr<const LogFile::OpenFile> LogFile::FileForLine(bool checkLink) {
  std::lock_guard<std::mutex> lock(mWriteLock);
  // A log file deleted under us (its folder cleaned out) would swallow every
  // later line: an fstat finds it unlinked, and the path is opened afresh,
  // which makes the folder and the file again.
  const auto now = std::chrono::steady_clock::now();
  if (mFile && (checkLink || now - mLinkCheckedAt >= kLinkCheckInterval)) {
    struct stat opened;
    if (fstat(mFile->fd, &opened) != 0 || opened.st_nlink == 0) {
      CloseLocked();
    }
    mLinkCheckedAt = now;
  }
  if (!mFile) {
    const int fd = OpenForAppend();
    if (fd >= 0) {
      mFile = std::make_shared<const OpenFile>(fd);
    }
    mLinkCheckedAt = now;
  }
  return mFile;
}

int LogFile::OpenForAppend() {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = open(mLogFilePathUtf8.c_str(), flags, 0600);
  if (fd < 0) {
    const std::string::size_type slash = mLogFilePathUtf8.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      ZEV::MakeFolders(mLogFilePathUtf8.substr(0, slash), 0700);
    }
    fd = open(mLogFilePathUtf8.c_str(), flags, 0600);
  }
  return fd;
}

LogFile::OpenFile::~OpenFile() { close(fd); }

// A line being written meanwhile keeps the descriptor open until it is done.
void LogFile::CloseLocked() { mFile.reset(); }

void LogFile::StartLogFileRotation() {
  std::lock_guard<std::mutex> lock(mRunLock);
  if (mRunning) {
    return;
  }
  if (mRotationThread.joinable()) {
    mRotationThread.join();
  }
  mRunning = true;
  try {
    mRotationThread = std::thread(mExecutor);
  } catch (...) {
    mRunning = false;
  }
}

void LogFile::StopLogFileRotation() {
  {
    std::lock_guard<std::mutex> lock(mRunLock);
    mRunning = false;
  }
  mWakeUp.notify_all();
  if (mRotationThread.joinable()) {
    mRotationThread.join();
  }
}

void LogFile::RotateLogFiles() {
  std::unique_lock<std::mutex> lock(mRunLock);
  while (mRunning) {
    lock.unlock();
    CheckRotation();
    lock.lock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::hours(24);
    mWakeUp.wait_until(lock, deadline, [this] { return !mRunning; });
  }
}

void LogFile::CheckRotation() {
  ResolvePaths();
  if (mLogFilePath.empty()) {
    return;
  }
  try {
    struct stat st;
    if (stat(mLogFilePathUtf8.c_str(), &st) != 0) {
      return;
    }
    if (static_cast<std::uint64_t>(st.st_size) <= kRotateAboveBytes) {
      return;
    }
    RotateOldLogFiles();
    RotateCurrentLogFile();
  } catch (...) {
    // The next check tries again; lines keep going to the current file.
  }
}

void LogFile::RotateOldLogFiles() {
  const std::string oldest = ToUTF8(GetGenerationPath(kGenerations));
  if (Exists(oldest) && unlink(oldest.c_str()) != 0) {
    throw std::runtime_error("cannot delete the oldest log generation");
  }
  for (int generation = kGenerations; generation >= 2; --generation) {
    const std::string from = ToUTF8(GetGenerationPath(generation - 1));
    if (Exists(from) && !ZEV::RenameNoReplace(from, ToUTF8(GetGenerationPath(generation)))) {
      throw std::runtime_error("cannot shift a log generation");
    }
  }
}

void LogFile::RotateCurrentLogFile() {
  std::lock_guard<std::mutex> lock(mWriteLock);
  if (Exists(mLogFilePathUtf8) &&
      !ZEV::RenameNoReplace(mLogFilePathUtf8, ToUTF8(GetGenerationPath(1)))) {
    throw std::runtime_error("cannot rename the log file");
  }
  // The open descriptor follows the renamed file: the next line opens the new one.
  CloseLocked();
}

}  // namespace ZEVLOG
