/*
 * Paces the retries of one run. Asking for a retry uses up the next entry of the wait list and
 * blocks the calling thread for that long, unless the list is spent or a stop flag is set. The
 * waits sleep in slices on a condition variable shared by the process, so a wake-up or a changed
 * flag ends them early.
 */
#include "serverapi/RetryController.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cwchar>
#include <mutex>

#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/ThreadWaitNotice.h"
#include "serverapi/AbortAll.h"
#include "serverapi/IServerCallSession.h"

namespace ZEV {

namespace {

// Process-wide wake-up of all retry waits; the generation tells a waiter that
// InterruptWaits() ran since it last checked the flags.
std::mutex g_waitMutex;
std::condition_variable g_wakeUp;
std::uint64_t g_generation = 0;  // guarded by g_waitMutex

const std::vector<int> kDefaultWaits = {1000, 5000, 10000};

}  // namespace

boost::shared_ptr<RetryController> RetryController::CreateInstance(
    boost::shared_ptr<IServerCallSession> session) {
  return boost::shared_ptr<RetryController>(new RetryController(std::move(session)));
}

RetryController::RetryController(boost::shared_ptr<IServerCallSession> session)
    : session_(std::move(session)), waits_(ConfiguredWaits()) {}

std::vector<int> RetryController::ConfiguredWaits() {
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(kRetryWaitsKey, std::wstring());
  if (text.empty()) {
    return kDefaultWaits;
  }
  std::vector<int> waits;
  const wchar_t* p = text.c_str();
  while (*p != L'\0') {
    wchar_t* end = nullptr;
    const long value = std::wcstol(p, &end, 10);
    // No digits read leaves end at p, which also rejects an empty item as in "1000,,5000". The
    // upper bound, 86400000 ms or one day, keeps the cast to int from overflowing.
    if (end == p || value < 0 || value > 24L * 3600 * 1000) {
      return kDefaultWaits;
    }
    waits.push_back(static_cast<int>(value));
    p = end;
    while (*p == L' ') {
      ++p;
    }
    // A trailing comma is accepted: "1000,5000," gives two waits.
    if (*p == L',') {
      ++p;
    } else if (*p != L'\0') {
      return kDefaultWaits;
    }
  }
  if (waits.empty() || waits.size() > 3) {
    return kDefaultWaits;
  }
  return waits;
}

int RetryController::CheckRetry(const ApplicationException&) { return ShouldContinue(); }

bool RetryController::MustStop() {
  return AbortAllOperationsRequested() || (session_ && session_->IsSyncStopped());
}

int RetryController::ShouldContinue() {
  if (AbortAllOperationsRequested()) {
    return 1;
  }
  if (nextWait_ >= waits_.size()) {
    return 1;
  }
  if (session_ && session_->IsSyncStopped()) {
    return 1;
  }
  // With the default list three calls wait 1000, 5000 and 10000 ms and the fourth gives up. The
  // index is not reset, so a new run needs a new controller.
  const int wait = waits_[nextWait_++];
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
               L"Retrying in " << wait << L" ms (retry " << nextWait_ << L")");
  Wait(wait);
  // Wait also returns early on a stop, so the flags are read again to tell that from a wait that
  // ran out.
  return MustStop() ? 1 : 0;
}

void RetryController::Wait(int milliseconds) {
  ThreadWaitNotice::Announce();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(g_waitMutex);
  // Taken before the first look at the flags, so an interrupt arriving while the lock is open
  // shows as a changed generation and is not lost.
  std::uint64_t seen = g_generation;
  for (;;) {
    // The flags are read without the wait lock: the session may take locks of its own.
    lock.unlock();
    const bool stop = MustStop();
    lock.lock();
    if (stop || Clock::now() >= deadline) {
      return;
    }
    if (g_generation != seen) {
      seen = g_generation;
      continue;
    }
    // Bounds the delay in noticing a flag that was set without a wake-up: a 1000 ms wait looks
    // again about every 250 ms.
    const Clock::time_point sliceEnd =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(kStopCheckMilliseconds));
    g_wakeUp.wait_until(lock, sliceEnd, [&] { return g_generation != seen; });
  }
}

void RetryController::InterruptWaits() {
  {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    ++g_generation;
  }
  g_wakeUp.notify_all();
}

}  // namespace ZEV
