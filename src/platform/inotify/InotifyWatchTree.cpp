#include "platform/inotify/InotifyWatchTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace FW {

namespace {

std::wstring Printable(const std::string& path) {
  std::wstring wide;
  return ZEV::TryUTF8ToWide(path, wide) ? wide : std::wstring(L"(a folder with an invalid name)");
}

std::string Join(const std::string& folder, const char* name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool IsFolder(const std::string& parent, const dirent& entry) {
  if (entry.d_type == DT_DIR) {
    return true;
  }
  if (entry.d_type != DT_UNKNOWN) {
    return false;
  }
  struct stat info;
  return lstat(Join(parent, entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path without trailing slashes, "/" staying "/".
std::string Normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

InotifyWatchTree::InotifyWatchTree(int inotifyFd) : mFd(inotifyFd) {}

bool InotifyWatchTree::WatchRoot(const std::string& root) {
  mRoot = Normalized(root);
  mRootWd = inotify_add_watch(mFd, mRoot.c_str(), kMask);
  if (mRootWd < 0) {
    // Not logged here: while the root is missing this repeats every second,
    // and the watch's owner logs only the changes of that state.
    const auto error = static_cast<unsigned long>(errno);
    if (error == ENOENT || error == ENOTDIR) {
      throw ZEV::FileNotFoundException(error);
    }
    throw ZEV::LocalFileIOException(error);
  }
  mPaths[mRootWd] = mRoot;
  mWatches[mRoot] = mRootWd;
  const bool complete = AddTree(mRoot);
  mMissed = false;  // the start of a watch counts as a loss anyway
  return complete;
}

bool InotifyWatchTree::AddOne(const std::string& folder, int& wd) {
  wd = inotify_add_watch(mFd, folder.c_str(), kMask);
  if (wd < 0) {
    const int error = errno;
    if (error == ENOSPC) {
      mComplete = false;
      return false;
    }
    // A folder that went meanwhile is reported by its parent; one that stands
    // (no access) keeps changes the watch cannot see.
    if (error != ENOENT && error != ENOTDIR) {
      mMissed = true;
    }
    ZEVLOG_WRITE(
        ZEVLOG::kVerbose, ZEVLOG::kFile,
        L"Not watching " << Printable(folder) << L": " << ZEV::UTF8ToWide(strerror(error)));
    return true;
  }
  // The same folder reached under a new name (a move not seen yet) keeps its
  // watch descriptor; only its path changes.
  auto known = mPaths.find(wd);
  if (known != mPaths.end() && known->second != folder) {
    mWatches.erase(known->second);
  }
  mPaths[wd] = folder;
  mWatches[folder] = wd;
  return true;
}

bool InotifyWatchTree::AddTree(const std::string& folder, std::vector<std::string>* added) {
  bool complete = true;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = pending.back();
    pending.pop_back();
    if (current != mRoot) {
      int wd = -1;
      if (!AddOne(current, wd)) {
        complete = false;
        continue;
      }
      if (wd < 0) {
        continue;
      }
      if (added != nullptr) {
        added->push_back(current);
      }
    }
    DIR* dir = opendir(current.c_str());
    if (dir == nullptr) {
      continue;
    }
    while (const dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
        continue;
      }
      if (IsFolder(current, *entry)) {
        pending.push_back(Join(current, entry->d_name));
      }
    }
    closedir(dir);
  }
  if (!complete) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
                 L"The inotify watch limit is reached; changes below "
                     << Printable(folder) << L" may go unnoticed until the next scan");
  }
  return complete;
}

void InotifyWatchTree::RemoveTree(const std::string& folder) {
  const std::string below = folder + "/";
  std::vector<int> gone;
  for (auto it = mWatches.lower_bound(folder); it != mWatches.end(); ++it) {
    if (it->first != folder && it->first.compare(0, below.size(), below) != 0) {
      break;
    }
    gone.push_back(it->second);
  }
  for (int wd : gone) {
    inotify_rm_watch(mFd, wd);
    Forget(wd);
  }
}

void InotifyWatchTree::Forget(int wd) {
  auto it = mPaths.find(wd);
  if (it == mPaths.end()) {
    return;
  }
  auto watch = mWatches.find(it->second);
  if (watch != mWatches.end() && watch->second == wd) {
    mWatches.erase(watch);
  }
  mPaths.erase(it);
}

InotifyOutcome InotifyWatchTree::Handle(const inotify_event& event) {
  InotifyOutcome outcome;
  if (event.mask & IN_Q_OVERFLOW) {
    // Events were lost: folders made meanwhile may lack their watch.
    AddTree(mRoot);
    outcome.changed = true;
    outcome.directory = mRoot;
    outcome.lost = true;
    mMissed = false;
    return outcome;
  }
  auto known = mPaths.find(event.wd);
  if (known == mPaths.end()) {
    return outcome;  // a watch already dropped
  }
  const std::string folder = known->second;
  const bool isRoot = event.wd == mRootWd;

  if (event.mask & IN_IGNORED) {
    Forget(event.wd);
    if (isRoot) {
      mRootWd = -1;
      outcome.rootLost = true;
      return outcome;
    }
    // A deleted folder's watch goes with it (its parent reports the delete);
    // a folder that still stands unwatched (its file system unmounted) keeps
    // changes the watch no longer sees.
    struct stat info;
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !IsWatched(folder)) {
      outcome.changed = true;
      outcome.directory = folder;
      outcome.lost = true;
    }
    return outcome;
  }
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
    // A sub-folder's own deletion or move is reported by its parent too.
    if (isRoot) {
      outcome.changed = true;
      outcome.directory = folder;
      outcome.rootLost = true;
    }
    return outcome;
  }

  outcome.changed = true;
  outcome.directory = folder;
  if ((event.mask & IN_ISDIR) && event.len > 0) {
    const std::string child = Join(folder, event.name);
    if (event.mask & IN_MOVED_FROM) {
      RemoveTree(child);
    }
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      if (!AddTree(child, &outcome.added)) {
        outcome.directory = mRoot;
        outcome.lost = true;
      }
    }
  }
  if (mMissed) {
    outcome.lost = true;
    mMissed = false;
  }
  return outcome;
}

}  // namespace FW
