#pragma once

#include <sys/inotify.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace FW {

// What one inotify event means for the watch.
struct InotifyOutcome {
  bool changed = false;   // something under the root changed
  std::string directory;  // where, when changed
  bool rootLost = false;  // the root's own watch is gone: the watch must be made again
  // Folders whose watch the event made (a folder created or moved in, with
  // everything below it): what changed in them before is unknown, so each
  // counts as changed.
  std::vector<std::string> added;
  // Changes may have gone unseen: events were lost, or a folder that stands
  // could not be watched or lost its watch.
  bool lost = false;
};

// The watches of one inotify instance over a folder tree: one per folder,
// added as folders appear and dropped as they go. Paths are byte strings, as
// the file system has them.
// Not thread-safe; used by the watch's own thread.
class InotifyWatchTree {
 public:
  // The events that count as changes, plus those that keep the tree current.
  static constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

  // inotifyFd stays owned by the caller.
  explicit InotifyWatchTree(int inotifyFd);

  // Watches root and every folder below it. Throws, without a log line,
  // FileNotFoundException when root is missing or not a folder and
  // LocalFileIOException when it cannot be watched otherwise, each with the
  // errno value. Returns false when the watch limit cut the tree short.
  bool WatchRoot(const std::string& root);

  // Interprets one event; adds and drops the watches of folders that appear
  // and go. IN_Q_OVERFLOW and a watch limit reached count as a change of the
  // root.
  InotifyOutcome Handle(const inotify_event& event);

  const std::string& Root() const { return mRoot; }
  size_t WatchCount() const { return mPaths.size(); }
  bool IsWatched(const std::string& folder) const { return mWatches.count(folder) != 0; }
  // False once a folder was left unwatched for the watch limit: from then on
  // no report tells every folder that changed.
  bool Complete() const { return mComplete; }

 private:
  // Watches folder and every folder below it, adding to `added` (when given)
  // each folder below the root whose watch it made; false when the watch
  // limit was reached on the way.
  bool AddTree(const std::string& folder, std::vector<std::string>* added = nullptr);
  // Returns false when the watch limit is reached; other failures only skip
  // the folder, and one that leaves a standing folder unwatched (no access)
  // is noted in mMissed.
  bool AddOne(const std::string& folder, int& wd);
  void RemoveTree(const std::string& folder);
  void Forget(int wd);

  int mFd;
  std::string mRoot;
  int mRootWd = -1;
  bool mComplete = true;
  bool mMissed = false;  // a folder left unwatched since the last Handle
  std::unordered_map<int, std::string> mPaths;  // watch descriptor -> folder
  std::map<std::string, int> mWatches;          // folder -> watch descriptor, ordered by path
};

}  // namespace FW
