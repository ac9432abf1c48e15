#include "platform/inotify/FileWatcherLinux.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/inotify/ChangeBatch.h"
#include "platform/inotify/InotifyWatchTree.h"

namespace FW {

namespace {

// Closes its descriptor however the watch ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : mFd(fd) {}
  ~Descriptor() {
    if (mFd >= 0) {
      close(mFd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return mFd; }

 private:
  int mFd;
};

// Clears the watching flag however the watch ends.
struct WatchingFlag {
  std::atomic<bool>& flag;
  ~WatchingFlag() { flag.store(false); }
};

void ThrowIOError(int error) {
  ZEV_THROW(ZEVLOG::kFile, ZEV::LocalFileIOException(static_cast<unsigned long>(error)));
}

}  // namespace

FileWatcherImpl* CreatePlatformFileWatcher() { return new FileWatcherLinux(); }

FileWatcherLinux::FileWatcherLinux() : mStopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (mStopFd < 0) {
    ThrowIOError(errno);
  }
}

FileWatcherLinux::~FileWatcherLinux() { close(mStopFd); }

WatchID FileWatcherLinux::addWatch(const std::wstring& directory, FileWatchListener* listener) {
  mListener = listener;
  WatchID id;
  {
    boost::mutex::scoped_lock lock(mMutex);
    mRunning = true;
    mDirectory = directory;
    id = mNextWatchId;
  }
  struct Finish {
    FileWatcherLinux& watcher;
    ~Finish() {
      boost::mutex::scoped_lock lock(watcher.mMutex);
      watcher.mRunning = false;
      watcher.mDirectory.clear();
      ++watcher.mNextWatchId;
    }
  } finish{*this};
  Watch(ZEV::WideToUTF8(directory), directory, id);
  return id;
}

void FileWatcherLinux::removeWatch(const std::wstring& directory) {
  boost::mutex::scoped_lock lock(mMutex);
  if (mRunning && directory == mDirectory) {
    stop();
  }
}

void FileWatcherLinux::removeWatch(WatchID watchId) {
  boost::mutex::scoped_lock lock(mMutex);
  if (mRunning && watchId == mNextWatchId) {
    stop();
  }
}

void FileWatcherLinux::stop() {
  // The counter stays above zero, so the descriptor stays readable: a stop
  // that comes before the watch has started still ends it at once.
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = write(mStopFd, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

void FileWatcherLinux::Watch(const std::string& root, const std::wstring& wideRoot, WatchID id) {
  Descriptor inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify.Get() < 0) {
    ThrowIOError(errno);
  }
  InotifyWatchTree tree(inotify.Get());
  ChangeBatch batch(kLatency);
  // What changed before the watch was in place (the pause before it, a lost watch, folders
  // the watch limit left out) is unknown: the listeners hear of a change of the root, so that
  // the next pass looks, instead of the retry timer.
  tree.WatchRoot(root);
  batch.Add(root, ChangeBatch::Clock::now());
  mWatching.store(true);
  WatchingFlag watching{mWatching};
  mListener->handleWatchStarted(id, wideRoot);

  pollfd fds[2] = {{inotify.Get(), POLLIN, 0}, {mStopFd, POLLIN, 0}};
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const int ready = poll(fds, 2, batch.PollTimeoutMs(ChangeBatch::Clock::now()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      ThrowIOError(errno);
    }
    if (fds[1].revents != 0) {
      return;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      ThrowIOError(EIO);
    }
    bool rootLost = false;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        const ssize_t length = read(inotify.Get(), buffer, sizeof buffer);
        if (length < 0) {
          if (errno == EINTR) {
            continue;
          }
          if (errno == EAGAIN) {
            break;
          }
          ThrowIOError(errno);
        }
        if (length == 0) {
          break;
        }
        const ChangeBatch::Clock::time_point now = ChangeBatch::Clock::now();
        for (ssize_t offset = 0; offset < length;) {
          const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const InotifyOutcome outcome = tree.Handle(*event);
          if (outcome.changed) {
            batch.Add(outcome.directory, now);
          }
          for (const std::string& added : outcome.added) {
            batch.Add(added, now);
          }
          if (outcome.lost) {
            batch.AddLost(tree.Root(), now);
          }
          rootLost = rootLost || outcome.rootLost;
        }
      }
    }
    if (rootLost) {
      // The root was deleted, moved or unmounted: report what is pending now
      // and let the owner watch it again after its pause.
      if (batch.Pending()) {
        Report(batch, tree, wideRoot);
      }
      throw ZEV::FileNotFoundException();
    }
    if (batch.Due(ChangeBatch::Clock::now())) {
      Report(batch, tree, wideRoot);
    }
  }
}

void FileWatcherLinux::Report(ChangeBatch& batch, const InotifyWatchTree& tree,
                              const std::wstring& wideRoot) {
  // The folders first, so that whoever the report below wakes finds them.
  bool lost = batch.Lost() || !tree.Complete();
  std::vector<std::wstring> folders;
  if (!lost) {
    folders.reserve(batch.Folders().size());
    for (const std::string& folder : batch.Folders()) {
      std::wstring wide;
      if (!ZEV::TryUTF8ToWide(folder, wide)) {
        lost = true;
        break;
      }
      folders.push_back(std::move(wide));
    }
  }
  if (lost) {
    folders.clear();
  }
  mListener->handleFolderChanges(folders, lost);
  const std::string common = batch.Take();
  std::wstring path;
  if (!ZEV::TryUTF8ToWide(common, path)) {
    path = wideRoot;
  }
  mListener->handleFileAction(0, std::wstring(), path, Actions::Modified);
}

}  // namespace FW
