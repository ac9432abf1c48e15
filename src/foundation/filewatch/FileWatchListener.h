#pragma once

#include <string>
#include <vector>

namespace FW {

typedef unsigned long WatchID;

namespace Actions {
// What happened to the reported item. The watcher reports every change as
// Modified: it passes folders, not single files.
enum Action {
  Add = 1,
  Delete = 2,
  Modified = 4,
};
}  // namespace Actions

// Receives the changes of a watch, on the thread that runs the watch.
class FileWatchListener {
 public:
  virtual ~FileWatchListener() = default;
  virtual void handleFileAction(WatchID watchId, const std::wstring& directory,
                                const std::wstring& filename, Actions::Action action) = 0;
  // The watch of directory is in place: changes from now on are reported.
  virtual void handleWatchStarted(WatchID /*watchId*/, const std::wstring& /*directory*/) {}
  // Comes just before the handleFileAction of each report: every folder (an
  // absolute path) in which something changed, or, with `lost` (and no
  // folders), that changes may have gone unseen.
  virtual void handleFolderChanges(const std::vector<std::wstring>& /*folders*/, bool /*lost*/) {}
};

}  // namespace FW
