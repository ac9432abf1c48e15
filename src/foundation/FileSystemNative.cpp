/*
 * Converts wide paths to the byte strings that system calls take, and wraps the calls the layer
 * shares. CheckChangeablePath and RequireChangeablePath both build on ToNative and differ in how
 * they refuse: the first returns false, the second throws. NativeParent and NativeName work on the
 * text alone and never ask the disk.
 */
#include "foundation/FileSystemNative.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "foundation/FileSystemErrors.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"

namespace ZEVFS {
namespace detail {

bool ToNative(const std::wstring& path, std::string& out) {
  if (path.find(L'\0') != std::wstring::npos) {
    return false;
  }
  try {
    // Only errors derived from std::logic_error turn into false; others, such as running out of
    // memory, reach the caller.
    out = ZEV::WideToUTF8(path);
  } catch (const std::logic_error&) {
    return false;
  }
  return true;
}

bool FromNative(const std::string& path, std::wstring& out) {
  return path.find('\0') == std::string::npos && ZEV::TryUTF8ToWide(path, out);
}

bool CheckChangeablePath(const std::wstring& path, const wchar_t* operation, std::string& out) {
  if (path.empty() || path[0] != L'/' || !ToNative(path, out)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 operation << L": refusing a path that is not absolute: '" << path << L"'");
    return false;
  }
  return true;
}

std::string RequireChangeablePath(const std::wstring& path, const wchar_t* operation) {
  std::string native;
  if (!CheckChangeablePath(path, operation, native)) {
    ThrowFileIOError(EINVAL);
  }
  return native;
}

bool LStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
  struct stat st;
  return LStat(path, st);
}

std::wstring Hex(int code) {
  std::wostringstream text;
  text << std::hex << code;
  return text.str();
}

void SyncFolder(const std::string& folder) {
  // O_DIRECTORY makes the open fail on anything but a folder. This is a best effort: the caller is
  // not told about a failure.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) {
    ::fsync(fd.Get());
  }
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".", the working folder. The size check
// in the loop keeps "/" from being trimmed to nothing.
std::string NativeParent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return trimmed.substr(0, slash);
}

// For "/" the result is empty, as nothing follows the slash.
std::string NativeName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string HomeOf(const std::string& user) {
  return user.empty() ? ZEV::XdgFolders::HomeBytes() : ZEV::XdgFolders::UserHomeBytes(user);
}

UniqueFd::~UniqueFd() { Close(); }

bool UniqueFd::Close() {
  if (fd_ < 0) {
    return true;
  }
  const int result = ::close(fd_);
  // Cleared whatever close returned, because Linux frees the number even on an error and another
  // thread may already have it again. The destructor discards the result, so call Close directly
  // where the error matters.
  fd_ = -1;
  return result == 0;
}

}  // namespace detail
}  // namespace ZEVFS
