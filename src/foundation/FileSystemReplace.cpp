#include "foundation/FileSystemReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "foundation/FileSystemFlush.h"
#include "foundation/FileSystemNative.h"
#include "platform/settings/PosixFiles.h"

namespace ZEVFS {
namespace detail {

bool ReadRegularFile(const std::string& source,
                     const std::function<bool(const char*, size_t)>& take, struct stat& st,
                     int& error) {
  // O_NONBLOCK keeps a FIFO swapped in after the type check from blocking us.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = ENOTSUP;
    return false;
  }
  // Sized to the file (one byte more, to see its end in the same read) within 4 to 64 KiB, and
  // not zeroed: most files read here are small, and a zeroed 64 KiB buffer per file costs more
  // than reading them.
  const size_t size =
      static_cast<size_t>(std::clamp<off_t>(st.st_size + 1, off_t{1} << 12, off_t{1} << 16));
  const std::unique_ptr<char[]> buffer(new char[size]);
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer.get(), size);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = errno;
      return false;
    }
    if (got == 0) {
      return true;
    }
    if (!take(buffer.get(), static_cast<size_t>(got))) {
      error = errno;
      return false;
    }
  }
}

bool CopyContent(const std::string& source, int out, int& error) {
  struct stat st;
  if (!ReadRegularFile(
          source,
          [out](const char* bytes, size_t length) { return ZEV::WriteAll(out, bytes, length); }, st,
          error)) {
    return false;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::fchmod(out, st.st_mode & 0777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0) {
    error = errno;
    return false;
  }
  return true;
}

namespace {

namespace fs = std::filesystem;

std::string TemplateIn(const std::string& folder) {
  return (folder == "/" ? std::string() : folder) + "/.tarnwick-copy-XXXXXX";
}

// A fresh temporary name in the folder with nothing at it: mkstemp reserves
// it, and the caller puts an item of any kind there.
bool FreeNameIn(const std::string& folder, std::string& name, int& error) {
  name = TemplateIn(folder);
  UniqueFd placeholder(::mkostemp(name.data(), O_CLOEXEC));
  if (!placeholder.Valid()) {
    error = errno;
    return false;
  }
  ::unlink(name.c_str());
  return true;
}

bool CopyFile(const std::string& source, const std::string& folder, std::string& temporary,
              int& error) {
  std::string name = TemplateIn(folder);
  UniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
  if (!out.Valid()) {
    error = errno;
    return false;
  }
  const bool copied = CopyContent(source, out.Get(), error);
  // close() is where some file systems report a failed write-back.
  if (!out.Close() && copied) {
    error = errno;
  } else if (copied) {
    temporary = name;
    return true;
  }
  ::unlink(name.c_str());
  return false;
}

bool CopyTree(const std::string& source, const struct stat& st, const std::string& folder,
              std::string& temporary, int& error) {
  std::string name = TemplateIn(folder);
  if (::mkdtemp(name.data()) == nullptr) {
    error = errno;
    return false;
  }
  std::error_code failure;
  fs::copy(source, name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
  if (!failure && ::chmod(name.c_str(), st.st_mode & 07777) != 0) {
    failure.assign(errno, std::generic_category());
  }
  if (failure) {
    error = failure.value();
    RemoveQuietly(name);
    return false;
  }
  temporary = name;
  return true;
}

bool CopyLink(const std::string& source, const std::string& folder, std::string& temporary,
              int& error) {
  std::string name;
  if (!FreeNameIn(folder, name, error)) {
    return false;
  }
  std::error_code failure;
  fs::copy_symlink(source, name, failure);
  if (failure) {
    error = failure.value();
    return false;
  }
  temporary = name;
  return true;
}

// Used where the file system cannot exchange two names in one step.
bool ReplaceBySwappingAside(const std::string& from, const std::string& to, int& error) {
  std::string aside;
  if (!FreeNameIn(NativeParent(to), aside, error)) {
    return false;
  }
  if (::rename(to.c_str(), aside.c_str()) != 0) {
    error = errno;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
    ::rename(aside.c_str(), to.c_str());
    return false;
  }
  RemoveQuietly(aside);
  return true;
}

}  // namespace

bool CopyToTemporary(const std::string& source, const std::string& folder, std::string& temporary,
                     int& error) {
  struct stat st;
  if (!LStat(source, st)) {
    error = errno;
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    return CopyFile(source, folder, temporary, error);
  }
  if (S_ISDIR(st.st_mode)) {
    return CopyTree(source, st, folder, temporary, error);
  }
  if (S_ISLNK(st.st_mode)) {
    return CopyLink(source, folder, temporary, error);
  }
  error = ENOTSUP;
  return false;
}

bool PutInPlace(const std::string& from, const std::string& to, bool replace, int& error,
                FolderFlush flush) {
  ReportDurableStep(DurableStep::kRename, from, to);
  bool done = false;
  if (!replace) {
    done = ZEV::RenameNoReplace(from, to);
  } else {
    done = ::rename(from.c_str(), to.c_str()) == 0;
    if (!done && (errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST)) {
      // rename(2) replaces only an item of the same kind (and no full folder).
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        RemoveQuietly(from);
        done = true;
      } else if (errno == EINVAL) {
        done = ReplaceBySwappingAside(from, to, error);
        if (!done) {
          return false;
        }
      }
    }
  }
  if (!done) {
    error = errno;
    return false;
  }
  if (flush == FolderFlush::kBeforeNextCommit) {
    DeferredFolderFlushes::Instance().Add(NativeParent(to));
  } else {
    SyncFolder(NativeParent(to));
  }
  return true;
}

void RemoveQuietly(const std::string& path) {
  UnlockTree(path);
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace detail
}  // namespace ZEVFS
