/*
 * Turns the locked state into permission bits and sets modification times. The locking functions
 * have CheckChangeablePath check the path and produce the native string, then go through
 * SetLocked, which looks at the item with LStat before it changes the mode. UnlockTree applies the
 * same step to a whole tree. The only shared state is gUmask, a cached mask that NewFileMode fills
 * on demand and RereadUmask clears.
 */
#include "foundation/FileSystemAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "foundation/FileSystemNative.h"
#include "foundation/Log.h"

namespace ZEVFS {
namespace {

constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Real masks lie between 0 and 0777, so -1 cannot be mistaken for one.
constexpr int kUmaskUnread = -1;
std::atomic<int> gUmask{kUmaskUnread};

mode_t ReadUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) {
      try {
        // stoul skips the blanks after the colon and reads octal, so "0022" becomes 18 decimal.
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 022;  // the common umask
}

// Sets one native item's state; returns the state it had.
bool SetLocked(const std::string& native, bool lock) {
  struct stat st;
  if (!detail::LStat(native, st) || S_ISLNK(st.st_mode)) {
    return false;
  }
  const bool wasLocked = detail::IsLocked(st);
  const mode_t mode = st.st_mode & 07777;
  // Locking turns 0664 into 0444; unlocking that gives 0644, since only the owner's bit comes
  // back.
  const mode_t wanted = lock ? (mode & ~kAllWriteBits) : (mode | S_IWUSR);
  if (wanted != mode) {
    ::chmod(native.c_str(), wanted);
  }
  return wasLocked;
}

bool LockUnlock(const std::wstring& path, bool lock, const wchar_t* operation) {
  std::string native;
  if (!detail::CheckChangeablePath(path, operation, native)) {
    return false;
  }
  return SetLocked(native, lock);
}

}  // namespace

mode_t NewFileMode() {
  // Threads that meet the unread value together each read /proc and store what they found, so no
  // lock is needed. A mask of 022 gives 0666 & ~022 = 0644.
  int mask = gUmask.load(std::memory_order_relaxed);
  if (mask == kUmaskUnread) {
    mask = static_cast<int>(ReadUmask());
    gUmask.store(mask, std::memory_order_relaxed);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

void RereadUmask() { gUmask.store(kUmaskUnread, std::memory_order_relaxed); }

namespace detail {

bool IsLocked(const struct stat& st) { return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

void UnlockTree(const std::string& native) {
  SetLocked(native, false);
  struct stat st;
  // A symbolic link to a folder leads outside the tree: leave its target alone.
  if (!LStat(native, st) || !S_ISDIR(st.st_mode)) {
    return;
  }
  std::error_code error;
  namespace fs = std::filesystem;
  // The iterator does not enter linked folders by default, and folders that deny access are passed
  // over; another error ends the walk quietly.
  fs::recursive_directory_iterator it(native, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    SetLocked(it->path().native(), false);
  }
}

}  // namespace detail

bool LockUnlockFile(const std::wstring& path, bool lock) {
  return LockUnlock(path, lock, L"LockUnlockFile");
}

bool LockUnlockFolder(const std::wstring& path, bool lock) {
  return LockUnlock(path, lock, L"LockUnlockFolder");
}

void SetFilesysFileReadOnlyState(const std::wstring& path, bool readOnly) {
  LockUnlockFile(path, readOnly);
}

void SetFilesysFolderReadOnlyState(const std::wstring& path, bool readOnly) {
  LockUnlockFolder(path, readOnly);
}

void UnlockDownwards(const std::wstring& path) {
  std::string native;
  if (detail::CheckChangeablePath(path, L"UnlockDownwards", native)) {
    detail::UnlockTree(native);
  }
}

void SetFileTimestamp(const std::wstring& path, unsigned long long creationTime,
                      unsigned long long modificationTime) {
  std::string native;
  if (!detail::CheckChangeablePath(path, L"SetFileTimestamp", native)) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile,
               L"Creation time " << creationTime << L" not set on " << path
                                 << L": Linux keeps the birth time it recorded");
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the second entry, the modification time, is written.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modificationTime);
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    // Saved first, because the logging could overwrite errno.
    const int error = errno;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Set file timestamps failed, last error = 0x" << detail::Hex(error));
  }
}

}  // namespace ZEVFS
