/*
 * Creates and deletes folders for the agent's start-up, turning a failure into one exception type
 * that carries the folder and a readable reason. Each operation tries ZEVFS first; on failure it
 * works out the reason, logs it as an error and throws, so the log and the exception carry the
 * same text. The private variant runs the plain creation and then narrows the folder's mode.
 */
#include "agent/StartupProblem.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

std::wstring SystemReason(int error) { return UTF8ToWide(std::strerror(error)); }

// ZEVFS reports a failed creation without its cause; asking the system once more gives the
// reason the user needs (permission denied, a file in the way, a full disk).
std::wstring CreationFailureReason(const std::wstring& path, const std::exception& failure) {
  // This is a real second attempt, not just a query, so it can succeed once the obstacle has gone.
  // CreateFolder still throws in that case, with the text of the first failure from the last line
  // here.
  std::error_code ec;
  const std::filesystem::path native(WideToUTF8(path));
  std::filesystem::create_directories(native, ec);
  if (ec) {
    return UTF8ToWide(ec.message());
  }
  // An existing path that is not a folder need not set ec above, so the type is checked
  // separately.
  if (!std::filesystem::is_directory(native, ec)) {
    return SystemReason(ENOTDIR);
  }
  return UTF8ToWide(failure.what());
}

}  // namespace

StartupProblem::StartupProblem(std::wstring folder, std::wstring reason)
    : ApplicationException("Start-up failed"), mFolder(std::move(folder)),
      mReason(std::move(reason)) {}

void StartupProblem::CreateFolder(const std::wstring& path) {
  try {
    ZEVFS::CreateFolder(path, false, true);
  } catch (const std::exception& e) {
    const std::wstring reason = CreationFailureReason(path, e);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot create the folder " << path << L": " << reason);
    throw StartupProblem(path, reason);
  }
}

void StartupProblem::CreatePrivateFolder(const std::wstring& path) {
  CreateFolder(path);
  const std::string native = WideToUTF8(path);
  struct stat info {};
  // Mode 0755 masked with 077 leaves 055, so chmod runs; 0700 leaves 0 and is left alone. Since
  // chmod is the last call in the condition, errno below is the one it set.
  if (::stat(native.c_str(), &info) == 0 && (info.st_mode & 077) != 0 &&
      ::chmod(native.c_str(), 0700) != 0) {
    const std::wstring reason = SystemReason(errno);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot make the folder " << path << L" private: " << reason);
    throw StartupProblem(path, reason);
  }
}

void StartupProblem::DeleteFolder(const std::wstring& path) {
  try {
    ZEVFS::DeleteFolder(path);
  } catch (const LocalFileIOException& e) {
    // The error number in this exception is read as an errno value.
    const std::wstring reason = SystemReason(static_cast<int>(e.GetError()));
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot delete the folder " << path << L": " << reason);
    throw StartupProblem(path, reason);
  } catch (const LocalFileAccessDeniedException&) {
    // No error number is taken from this exception, so EACCES supplies the wording.
    const std::wstring reason = SystemReason(EACCES);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot delete the folder " << path << L": " << reason);
    throw StartupProblem(path, reason);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot delete the folder " << path << L": " << e);
    throw StartupProblem(path, UTF8ToWide(e.what()));
  }
}

}  // namespace ZEV
