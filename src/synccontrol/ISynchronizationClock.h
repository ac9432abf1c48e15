#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ZEV {

// The time source of the synchronisation thread: when files last changed, how long changes
// must be quiet and how long the thread waits between passes. Tests put their own clock in.
//
// Thread contract: every operation may be called from any thread.
class ISynchronizationClock {
 public:
  virtual ~ISynchronizationClock() = default;

  // Milliseconds on a monotonic scale, never behind the real time: a deadline of a reading
  // plus N is at least N milliseconds away.
  virtual std::int64_t NowMilliseconds() = 0;
  // Waits on `condition` (with `lock` held on entry and on return) until `woken` answers true
  // or the clock reaches `deadline`. Answers `woken()` as it stands at the end.
  virtual bool WaitUntil(std::condition_variable_any& condition, std::unique_lock<std::mutex>& lock,
                         std::int64_t deadline, const std::function<bool()>& woken) = 0;
};

}  // namespace ZEV
