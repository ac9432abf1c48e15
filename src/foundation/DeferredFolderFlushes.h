#pragma once

// Folder flushes put off until the next database commit.
//
// A rename is durable only once its folder is flushed. Many renames into one
// folder in a row (a first download of a folder full of small files) would
// each pay a flush of the folder, that is a journal commit of the file system.
// A rename that may wait hands its folder to this queue instead, and the
// queue is flushed right before any database commit of the process (the
// connections call FlushAll from SQLite's commit hook, before the commit
// writes a byte of its log). A record that says a renamed file is in place
// therefore reaches the disk only after the file's name did, whatever is cut
// when: a record committed later can never outlive the rename it describes.
// A rename that no commit follows is flushed with the next one, or never,
// which leaves nothing behind that says it happened.
//
// Thread contract: any thread. FlushAll returns once every folder queued
// before it was called is flushed, also when another thread was flushing
// them at the time.

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace ZEVFS {

// When a rename's folder is flushed.
enum class FolderFlush {
  kNow,               // before the rename returns
  kBeforeNextCommit,  // queued in DeferredFolderFlushes
};

class DeferredFolderFlushes {
 public:
  // Folders held open at most; one more flushes them all at once.
  static constexpr std::size_t kMaxFolders = 64;

  static DeferredFolderFlushes& Instance();

  // Queues the folder at the native path; a folder already queued (the same
  // one, under any name) is queued once. The folder is held open, so that it
  // is the one flushed even when it is moved before the flush.
  void Add(const std::string& folder);
  // Flushes every queued folder; errors are ignored, as SyncFolder's are.
  void FlushAll() noexcept;

 private:
  struct Queued {
    dev_t device;
    ino_t inode;
    int fd;
    std::string path;
  };

  void FlushLocked(std::vector<std::string>& flushed) noexcept;
  static void Report(const std::vector<std::string>& flushed) noexcept;

  std::mutex mutex_;
  std::vector<Queued> queued_;  // guarded by mutex_
};

}  // namespace ZEVFS
