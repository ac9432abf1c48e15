/*
 * Waits in short slices up to a deadline on the steady clock, so a change of system time neither
 * stretches nor cuts the pause.
 */
#include "transfer/TransferPause.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/ThreadWaitNotice.h"
#include "serverapi/AbortAll.h"
#include "session/ILoginSession.h"

namespace ZEV {

namespace {
constexpr int kPollMilliseconds = 250;
}

bool TransferPause::MustStop(const boost::shared_ptr<ILoginSession>& session) {
  // With a null session only the application-wide abort counts.
  return AbortAllOperationsRequested() || (session && session->IsSyncStopped());
}

int TransferPause::PauseAfter(int attempt) {
  std::vector<int> waits{5000, 10000};
  std::wistringstream text(IPreferences::Instance()->GetStringSetting(kWaitsKey, L""));
  std::vector<int> configured;
  int value = 0;
  while (text >> value && value >= 0) {
    configured.push_back(value);
    wchar_t comma = 0;
    if (!(text >> comma) || comma != L',') {
      break;
    }
  }
  // Exactly two parsed values replace the defaults: "100,200" gives 100, then 200, while "100",
  // "100,-5" or "1,2,3" keeps 5000 and 10000.
  if (configured.size() == 2) {
    waits = configured;
  }
  return attempt == 0 ? waits[0] : waits[1];
}

void TransferPause::Wait(const boost::shared_ptr<ILoginSession>& session, int attempt) {
  ThreadWaitNotice::Announce();
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(PauseAfter(attempt));
  for (;;) {
    // Checked before the deadline, so even a zero pause throws once a stop is set.
    if (MustStop(session)) {
      throw OperationAbortedException();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      return;
    }
    // With 100 ms left it sleeps 100, not 250.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(kPollMilliseconds)));
  }
}

}  // namespace ZEV
