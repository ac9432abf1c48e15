#pragma once

#include <chrono>
#include <set>
#include <string>

namespace FW {

// Collects the changes of one latency period into one report, as the
// platform's event stream does: the first change opens the batch and the
// batch is due one latency later, however many changes join it meanwhile.
// Not thread-safe; used by the watch's own thread.
class ChangeBatch {
 public:
  typedef std::chrono::steady_clock Clock;

  explicit ChangeBatch(std::chrono::milliseconds latency);

  // Records a change in directory (an absolute path).
  void Add(const std::string& directory, Clock::time_point now);
  // Records that changes may have gone unseen (events lost, a folder left
  // unwatched): the batch no longer tells every folder that changed.
  void AddLost(const std::string& root, Clock::time_point now);
  bool Pending() const { return mPending; }
  // Every folder that changed in the pending batch, unless Lost().
  const std::set<std::string>& Folders() const { return mFolders; }
  bool Lost() const { return mLost; }
  bool Due(Clock::time_point now) const;
  // How long poll() may sleep: -1 (no limit) with nothing pending, else the
  // milliseconds until the batch is due, rounded up so that the wake-up is
  // never early.
  int PollTimeoutMs(Clock::time_point now) const;
  // Ends the batch (its folders and loss included); returns the deepest
  // folder that holds all its changes.
  std::string Take();

  // The deepest folder that holds both absolute paths.
  static std::string CommonFolder(const std::string& a, const std::string& b);

 private:
  std::chrono::milliseconds mLatency;
  bool mPending = false;
  Clock::time_point mDeadline;
  std::string mFolder;
  // Bounded: past kMaxFolders the batch counts as lost, which costs the
  // reader one look at everything instead of memory.
  static constexpr size_t kMaxFolders = 20000;
  std::set<std::string> mFolders;
  bool mLost = false;
};

}  // namespace FW
