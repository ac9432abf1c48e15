#pragma once

#include <chrono>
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
  bool Pending() const { return mPending; }
  bool Due(Clock::time_point now) const;
  // How long poll() may sleep: -1 (no limit) with nothing pending, else the
  // milliseconds until the batch is due, rounded up so that the wake-up is
  // never early.
  int PollTimeoutMs(Clock::time_point now) const;
  // Ends the batch; returns the deepest folder that holds all its changes.
  std::string Take();

  // The deepest folder that holds both absolute paths.
  static std::string CommonFolder(const std::string& a, const std::string& b);

 private:
  std::chrono::milliseconds mLatency;
  bool mPending = false;
  Clock::time_point mDeadline;
  std::string mFolder;
};

}  // namespace FW
