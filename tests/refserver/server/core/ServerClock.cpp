/*
 * Computes the time as the system clock plus a temporary offset. NowSeconds and NewTransactionId
 * both build on NowMillis, so an offset shows in either.
 */
#include "core/ServerClock.h"

#include <cstdio>
#include <ctime>

#include "core/Log.h"
#include "core/RandomText.h"
#include "session/RequestSignatureConstants.h"

namespace ZEVRef {

// The offset lapses on reading: nothing resets the field when its time is up, this method just
// answers 0. The end is kept on the steady clock, so that setting the system clock does not move
// it.
std::int64_t ServerClock::OffsetSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offsetSeconds_ != 0 && std::chrono::steady_clock::now() >= offsetUntil_) {
    return 0;
  }
  return offsetSeconds_;
}

// OffsetSeconds locks mutex_ itself, so this must not be called with mutex_ held.
std::int64_t ServerClock::NowMillis() const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() +
         OffsetSeconds() * 1000;
}

std::int64_t ServerClock::NowSeconds() const { return NowMillis() / 1000; }

void ServerClock::SetOffset(std::int64_t offsetSeconds, std::int64_t durationSeconds) {
  if (durationSeconds < 1) {
    durationSeconds = 1;
  }
  {
    // The block releases the lock before the log line is written.
    std::lock_guard<std::mutex> lock(mutex_);
    offsetSeconds_ = offsetSeconds;
    offsetUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(durationSeconds);
  }
  LogLine("fault: clock offset " + std::to_string(offsetSeconds) + " s for " +
          std::to_string(durationSeconds) + " s");
}

void ServerClock::ClearOffset() {
  std::lock_guard<std::mutex> lock(mutex_);
  offsetSeconds_ = 0;
}

std::string ServerClock::NewTransactionId() const {
  char clock[32];
  // Padding and the 48-bit mask fix the width at 12 digits: 1000 ms gives "0000000003e8".
  std::snprintf(clock, sizeof clock, "%012llx",
                static_cast<unsigned long long>(NowMillis()) & 0xffffffffffffULL);
  static_assert(ZEV::RequestSignature::kTxnIdClockDigits == 12, "txnId clock width");
  return RandomHex(4) + "-" + clock;
}

std::string ServerClock::FormatUtc(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace ZEVRef
