#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class ILoginSession;

// The pause between two attempts of an upload or a download: 5000 ms after the first attempt
// and 10000 ms after later ones (the preference "Debug\TransferRetryWaits" may hold two other
// millisecond values, comma-separated, for tests). It checks the synchronisation stop and the
// application-wide abort every 250 ms and throws OperationAbortedException as soon as either
// is set, so a stopped pass never sits out a pause.
//
// Thread contract: Wait blocks the calling thread only; nothing is shared.
class TransferPause {
 public:
  static constexpr const wchar_t* kWaitsKey = L"Debug\\TransferRetryWaits";
  // True when the transfer must stop now.
  static bool MustStop(const boost::shared_ptr<ILoginSession>& session);
  static void Wait(const boost::shared_ptr<ILoginSession>& session, int attempt);
  // The pause after the given attempt (0-based), in milliseconds.
  static int PauseAfter(int attempt);
};

}  // namespace ZEV
