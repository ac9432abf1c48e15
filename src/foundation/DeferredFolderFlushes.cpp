#include "foundation/DeferredFolderFlushes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/FileSystemFlush.h"

namespace ZEVFS {

constexpr std::size_t DeferredFolderFlushes::kMaxFolders;

DeferredFolderFlushes& DeferredFolderFlushes::Instance() {
  // Never destroyed: commits of connections closed late in the exit still flush through it.
  static DeferredFolderFlushes* const instance = new DeferredFolderFlushes();
  return *instance;
}

void DeferredFolderFlushes::Add(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd < 0) {
    return;  // nothing to flush, as SyncFolder finds
  }
  if (::fstat(fd, &st) != 0) {
    ::fsync(fd);
    ::close(fd);
    return;
  }
  std::vector<std::string> flushed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Queued& queued : queued_) {
      if (queued.device == st.st_dev && queued.inode == st.st_ino) {
        ::close(fd);
        return;
      }
    }
    queued_.push_back(Queued{st.st_dev, st.st_ino, fd, folder});
    if (queued_.size() >= kMaxFolders) {
      FlushLocked(flushed);
    }
  }
  Report(flushed);
}

void DeferredFolderFlushes::FlushAll() noexcept {
  std::vector<std::string> flushed;
  {
    // Held through the flushes: a caller that finds the queue empty because another thread
    // took it waits here until that thread's flushes are done.
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.empty()) {
      return;
    }
    FlushLocked(flushed);
  }
  Report(flushed);
}

void DeferredFolderFlushes::FlushLocked(std::vector<std::string>& flushed) noexcept {
  for (Queued& queued : queued_) {
    while (::fsync(queued.fd) != 0 && errno == EINTR) {
    }
    ::close(queued.fd);
    try {
      flushed.push_back(std::move(queued.path));
    } catch (...) {
    }
  }
  queued_.clear();
}

// Outside the lock: a hook may commit to a database, whose commit hook flushes again.
void DeferredFolderFlushes::Report(const std::vector<std::string>& flushed) noexcept {
  for (const std::string& path : flushed) {
    try {
      detail::ReportDurableStep(DurableStep::kFlushFolder, path, std::string());
    } catch (...) {
    }
  }
}

}  // namespace ZEVFS
