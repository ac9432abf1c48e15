#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace ZEVRef {

// The server's notion of the time: the system clock plus an offset that tests set to make the
// server's clock disagree with the agent's. The offset always ends at a given time, after which
// the clock is the system clock again.
// Thread contract: every method may be called from any thread; mutex_ guards the offset.
class ServerClock {
 public:
  // Seconds and milliseconds since 1970, offset included.
  std::int64_t NowSeconds() const;
  std::int64_t NowMillis() const;

  // Shifts the clock by `offsetSeconds` for `durationSeconds` (at least 1 second).
  void SetOffset(std::int64_t offsetSeconds, std::int64_t durationSeconds);
  void ClearOffset();
  std::int64_t OffsetSeconds() const;

  // A transaction id for an answer: random text, "-" and the clock in milliseconds as 12 hex
  // digits, from which the agent reads the server's time.
  std::string NewTransactionId() const;

  // "yyyy-MM-ddTHH:mm:ssZ" of a time in seconds since 1970 (UTC).
  static std::string FormatUtc(std::int64_t seconds);

 private:
  mutable std::mutex mutex_;
  std::int64_t offsetSeconds_ = 0;                       // guarded by mutex_
  std::chrono::steady_clock::time_point offsetUntil_{};  // guarded by mutex_
};

}  // namespace ZEVRef
