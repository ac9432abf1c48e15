/*
 * Wraps POSIX calls so that a caller gets a plain result and finds the reason for a failure in
 * errno or in a ready text. ReplaceFileAtomically builds on the others: it makes the folder with
 * MakeFolders, fills a temporary file through WriteAll and has ErrnoText turn errno into a message
 * before a clean-up call can change it. The functions share no state but errno, which belongs to
 * the calling thread and has to be read before the next system call.
 */
#include "platform/settings/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/settings/PrivateFolder.h"

namespace ZEV {

bool PathExists(const std::string& path) {
  struct stat st;
  // Any lstat failure counts as nothing there, also one caused by a parent folder that may not be
  // searched.
  return lstat(path.c_str(), &st) == 0;
}

std::string ResolvedPath(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, so it has to be copied and
  // released with free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return std::string();
  }
  std::string result = resolved;
  free(resolved);
  return result;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // These two errors are taken to mean that the flag is not supported; any other, EEXIST included,
  // is the final answer.
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // File systems without RENAME_NOREPLACE: check first, accepting the race.
  if (PathExists(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

bool ReadAll(int fd, std::string& bytes) {
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    // Appends to what bytes already holds, and what was read before a failure stays in it;
    // ReadFileBytes therefore clears it first.
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    if (written == 0) {
      // No progress and no error: give up rather than spin.
      errno = EIO;
      return false;
    }
    // A short write moves on by what was taken: of 10 bytes with 4 written, the next round offers
    // the remaining 6.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bytes.clear();
  const bool read = ReadAll(fd, bytes);
  // close may overwrite errno, so the value left by ReadAll is put back afterwards.
  const int error = errno;
  close(fd);
  errno = error;
  return read;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, mode_t mode,
                           std::string& problem, struct stat* written) {
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (!MakeFolders(folder, 0700)) {
    problem = ErrnoText("cannot make the folder");
    return false;
  }
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    problem = ErrnoText("cannot make a temporary file");
    return false;
  }
  // The data is synced before the rename; otherwise a crash could leave the final name on a file
  // with missing content.
  const bool done =
      (mode == 0600 || fchmod(fd, mode) == 0) && WriteAll(fd, bytes) && fsync(fd) == 0;
  if (!done) {
    problem = ErrnoText("cannot write");
  }
  // The rename keeps inode, size and modification time, so the temporary
  // file's status is the status of the file this call makes.
  struct stat info;
  // A failed fstat does not fail the save; the status is then taken from the path after the
  // rename.
  const bool stamped = done && fstat(fd, &info) == 0;
  if (close(fd) != 0 && done) {
    problem = ErrnoText("cannot close");
    unlink(temp.c_str());
    return false;
  }
  if (!done) {
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    problem = ErrnoText("cannot replace");
    unlink(temp.c_str());
    return false;
  }
  // Makes the rename itself durable.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The file is already replaced here, so a folder that cannot be opened or synced does not turn
  // the result into a failure.
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  if (written != nullptr) {
    if (stamped) {
      *written = info;
    } else if (stat(path.c_str(), written) != 0) {
      // The save still succeeded; zeros merely keep the caller from reading an undefined status.
      std::memset(written, 0, sizeof *written);
    }
  }
  return true;
}

}  // namespace ZEV
