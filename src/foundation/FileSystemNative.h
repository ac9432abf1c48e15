#pragma once

// POSIX helpers shared by the file system layer; not for use outside it.
// Every function may run on any thread.

#include <sys/stat.h>

#include <string>

namespace ZEVFS {
namespace detail {

// The UTF-8 form of a path. False when the text holds U+0000 (the bytes would
// end early and name another item) or a unit that is no Unicode scalar value.
bool ToNative(const std::wstring& path, std::string& out);
// The wide form of a name read from the disk; false when it is not UTF-8.
bool FromNative(const std::string& path, std::wstring& out);

// Checks a path handed to an operation that changes the disk: it must be
// absolute and convertible. A relative or empty path would act on whatever
// the working folder happens to be. Logs the refusal at level 2.
bool CheckChangeablePath(const std::wstring& path, const wchar_t* operation, std::string& out);
// As CheckChangeablePath, but throws LocalFileIOException(EINVAL) on refusal.
std::string RequireChangeablePath(const std::wstring& path, const wchar_t* operation);

// lstat/stat returning false on failure (errno kept).
bool LStat(const std::string& path, struct stat& st);
bool Stat(const std::string& path, struct stat& st);
// True when anything, a dangling symbolic link included, is at the path.
bool Exists(const std::string& path);

// Locked means read-only: the owner's write bit is clear. Symbolic links are
// never locked.
bool IsLocked(const struct stat& st);
// Unlocks the item and everything below it, parents first, skipping symbolic
// links; failures are ignored.
void UnlockTree(const std::string& native);

// The home folder of a user, of the current one ($HOME first) for "";
// "" when unknown.
std::string HomeOf(const std::string& user);

// Lower-case hexadecimal digits of an error code, as log lines print it.
std::wstring Hex(int code);

// Flushes a folder's entries (a rename or create in it) to the disk.
void SyncFolder(const std::string& folder);
// The folder part of a native path ("/" for a top-level item).
std::string NativeParent(const std::string& path);
// The last component of a native path.
std::string NativeName(const std::string& path);

// Owns a file descriptor; closes it on destruction.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives up ownership.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false (errno set) when close reports an error.
  bool Close();

 private:
  int fd_;
};

}  // namespace detail
}  // namespace ZEVFS
