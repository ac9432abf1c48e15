/*
 * Makes uniquely named files in a per-user cache folder, and also reads small files whole and
 * appends text through a handle. The folder path that last passed its checks is kept in one
 * mutex-guarded string shared by all threads, so file creation normally skips those checks. New
 * files start in MakeInPrivateTempFolder, which clears that string and retries when the folder is
 * gone, and then go through MakeUniqueFile, which tries an unnamed file before mkostemp. Failures
 * there are logged and thrown, while the append functions answer with null or simply return.
 */
#include "foundation/FileSystemTemp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "foundation/Exceptions.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemNative.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemReplace.h"
#include "foundation/Log.h"
#include "foundation/ProductStrings.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"

namespace ZEVFS {

// Owns its descriptor from OpenFileAppend until CloseFile.
struct AppendFile {
  int fd;
};

namespace {

std::wstring Wide(const std::string& native) {
  std::wstring wide;
  if (!detail::FromNative(native, wide)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"A temporary file path is not valid UTF-8");
    ThrowFileIOError(EILSEQ);
  }
  return wide;
}

}  // namespace

std::wstring GetTempFolderspec() {
  return AppendPath(AppendPath(ZEV::XdgFolders::CacheHome(), ZEV::String::kTarnwick), L"tmp");
}

std::wstring GetTempFolderspec(const std::wstring&) { throw ZEV::MethodNotSupportedException(); }

namespace {

// The private temporary folder that passed the checks below last; a temporary
// file is made per transfer, and the checks cost four system calls each time.
std::mutex gCheckedFolderMutex;
// Empty means no folder counts as checked: GetTempFolderspec ends in "tmp", so it never equals the
// empty string.
std::wstring gCheckedFolder;  // guarded by gCheckedFolderMutex

// Compares the path text only, without touching the disk, so a changed cache home leads to a new
// check by itself.
bool WasChecked(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(gCheckedFolderMutex);
  return folder == gCheckedFolder;
}

void RememberChecked(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(gCheckedFolderMutex);
  gCheckedFolder = folder;
}

void CheckPrivateTempFolder(const std::wstring& folder) {
  const std::string native = detail::RequireChangeablePath(folder, L"GetPrivateTempFolder");
  // A failure to make the parents is not examined here, because the mkdir below then fails too and
  // supplies the errno that is reported.
  std::error_code error;
  std::filesystem::create_directories(detail::NativeParent(native), error);
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
    // Saved before logging, which may itself change errno.
    const int code = errno;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not create the temporary folder " << folder << L", error = 0x"
                                                           << detail::Hex(code));
    ThrowFileIOError(code);
  }
  struct stat st;
  // EEXIST above says only that something has the name. LStat looks at a symbolic link itself, so
  // a link fails the S_ISDIR test even when it leads to a folder.
  if (!detail::LStat(native, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"The temporary folder " << folder << L" is not a folder of this user");
    ZEV_THROW(ZEVLOG::kFile, ZEV::LocalFileAccessDeniedException());
  }
  // Runs only once ownership is established. A folder with mode 0755 gives 0755 & 077 = 055, so it
  // is set to 0700; the owner's bits stay as they were.
  if ((st.st_mode & 077) != 0) {
    ::chmod(native.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

std::wstring GetPrivateTempFolder() {
  const std::wstring folder = GetTempFolderspec();
  if (!WasChecked(folder)) {
    CheckPrivateTempFolder(folder);
    // Reached only when the check did not throw, so a rejected folder is checked again on the next
    // call. Two threads may both get here, which merely repeats the checks.
    RememberChecked(folder);
  }
  return folder;
}

void ForgetPrivateTempFolder() { RememberChecked(std::wstring()); }

namespace {

// Equals the number of X's that mkostemp requires at the end of its template.
constexpr std::size_t kUniqueLength = 6;

// An unnamed file in the folder of `path` (O_TMPFILE) given the first free name of a few random
// ones: -1, with nothing left behind, where the file system or /proc does not allow it.
int MakeUnnamedThenLink(std::string& path) {
  // The folder to open: "name" gives ".", "/name" gives "/", and "/a/b/name" gives "/a/b".
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  // O_TMPFILE needs write access, and O_EXCL must stay out of these flags because it would forbid
  // linking the file to a name later.
  detail::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd.Valid()) {
    return -1;
  }
  // The descriptor's link in /proc names the unnamed file; linkat never replaces what is at the
  // new name, a symbolic link included.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kUniqueLength];
    // A failed or short answer is not retried; the caller falls back to mkostemp.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return -1;
    }
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
      // sizeof counts the closing zero byte, hence the minus one: 62 letters. A random byte of 200
      // gives 200 % 62 = 14, the letter 'O'.
      path[path.size() - kUniqueLength + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    }
    // The /proc entry is itself a symbolic link, so without AT_SYMLINK_FOLLOW the call would try
    // to link that entry and not the file behind it.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return fd.Release();
    }
    // Only a taken name is worth another try; other errors would meet the next name as well.
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

}  // namespace

int MakeUniqueFile(std::string& path, int flags) {
  // The length is tested first, since the subtraction would wrap around for a shorter path.
  if (path.size() < kUniqueLength ||
      path.compare(path.size() - kUniqueLength, kUniqueLength, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  // The attempt below may overwrite the six X's even when it fails, and mkostemp accepts no other
  // ending.
  const std::string pattern = path;
  const int made = MakeUnnamedThenLink(path);
  if (made >= 0) {
    return made;
  }
  // Not possible here (no O_TMPFILE on this file system, no /proc) or the folder is not usable;
  // mkostemp makes the file or reports why not.
  path = pattern;
  return ::mkostemp(path.data(), flags);
}

namespace {

// A fresh file in the private temporary folder, open (the caller closes it); its native path in
// `name`.
int MakePrivateTempFile(std::string& name) {
  // The lambda may run twice, so it builds `name` anew from the folder each time.
  return MakeInPrivateTempFolder<int>([&name](const std::wstring& folder) {
    name = detail::RequireChangeablePath(folder, L"GetTempFilespec") + "/tarnwick-XXXXXX";
    detail::UniqueFd fd(MakeUniqueFile(name, O_CLOEXEC));
    if (!fd.Valid()) {
      const int code = errno;
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                   L"Could not make a temporary file in " << folder << L", error = 0x"
                                                          << detail::Hex(code));
      ThrowFileIOError(code);
    }
    return fd.Release();
  });
}

}  // namespace

// The descriptor closes on return, but the empty file stays and keeps its name reserved.
std::wstring GetTempFilespec(const std::wstring&) {
  std::string name;
  detail::UniqueFd made(MakePrivateTempFile(name));
  return Wide(name);
}

std::wstring CopyToPrivateTempFile(const std::wstring& source) {
  // Checked before the temporary file is made, so a rejected path leaves no file behind.
  const std::string from = detail::RequireChangeablePath(source, L"CopyToPrivateTempFile");
  std::string name;
  detail::UniqueFd out(MakePrivateTempFile(name));
  int error = 0;
  bool copied = detail::CopyContent(from, out.Get(), error);
  // close() is where some file systems report a failed write-back.
  if (!out.Close() && copied) {
    // Taken from close() only when the copy succeeded; otherwise the earlier error, which is the
    // cause, is kept.
    error = errno;
    copied = false;
  }
  if (!copied) {
    ::unlink(name.c_str());
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Copy file to temp failed - last error = 0x" << detail::Hex(error));
    ThrowFileIOError(error);
  }
  return Wide(name);
}

bool ReadSmallFile(const std::wstring& path, std::size_t most, std::string& bytes) {
  const std::string native = detail::RequireChangeablePath(path, L"ReadSmallFile");
  bytes.clear();
  // Tells the two failures apart: it turns false only when the limit is exceeded, which is
  // returned and not thrown.
  bool small = true;
  struct stat st;
  int error = 0;
  const bool read = detail::ReadRegularFile(
      native,
      [&](const char* piece, size_t length) {
        // ReadRegularFile fills `st` before it hands over the first piece, so the size is known
        // here. It only guides the reservation; the limit is enforced on the bytes that actually
        // arrive.
        if (bytes.empty() && st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= most) {
          bytes.reserve(static_cast<std::size_t>(st.st_size));
        }
        // With `most` 100000 and a file of 150000 bytes, the first piece of 65536 fits, but a
        // second full one makes 131072 and stops the read.
        small = bytes.size() + length <= most;
        if (!small) {
          // ReadRegularFile copies errno into `error` when this answers false.
          errno = EFBIG;
          return false;
        }
        bytes.append(piece, length);
        return true;
      },
      st, error);
  if (!read && small) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not read " << path << L", error = 0x" << detail::Hex(error));
    ThrowFileIOError(error);
  }
  return read;
}

FileHandle OpenFileAppend(const std::wstring& path) {
  std::string native;
  if (!detail::CheckChangeablePath(path, L"OpenFileAppend", native)) {
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO planted at the path must not hang the caller.
  detail::UniqueFd fd(::open(
      native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  // The status comes from the open descriptor, so it describes the very item that was opened,
  // whatever the path names by now.
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  ::fcntl(fd.Get(), F_SETFL, O_APPEND);
  // O_NONBLOCK is cleared by now, so later writes use ordinary blocking mode.
  return new AppendFile{fd.Release()};
}

void WriteToFileText(FileHandle handle, const char* text, std::size_t length) {
  if (handle == nullptr || text == nullptr) {
    return;
  }
  // For "ab", a zero byte and "cd" with length 5, this takes the two bytes "ab".
  const std::string bytes(text, ::strnlen(text, length));
  // Needed only to validate the text; the original bytes are what is written.
  std::wstring decoded;
  if (!ZEV::TryUTF8ToWide(bytes, decoded)) {
    return;
  }
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(handle->fd, data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // write() may take only part: after 4 of 10 bytes, the next round sends the remaining 6.
    data += written;
    left -= static_cast<size_t>(written);
  }
  ::fsync(handle->fd);
}

void CloseFile(FileHandle handle) {
  if (handle != nullptr) {
    ::close(handle->fd);
    // The handle is dangling after this, so it must be closed only once.
    delete handle;
  }
}

}  // namespace ZEVFS
