#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace ZEV {

class ApplicationException;
class IServerCallSession;

// Decides, for a synchronous workspace call that failed in a way that may pass, whether to
// wait and try again: three waits (1, 5 and 10 seconds unless the preference
// "Debug\RetryWaits" holds other milliseconds, comma-separated), giving up at once when the
// application aborts or the synchronisation thread is being stopped.
//
// A wait is a condition wait that wakes at once when InterruptWaits() is called (the
// synchronisation controller's Stop and the application-wide abort call it after setting
// their flags), and checks both flags at least every kStopCheckMilliseconds whatever wakes it.
//
// Thread contract: one controller serves one synchronous run on one thread. InterruptWaits
// may be called from any thread.
class RetryController {
 public:
  static constexpr const wchar_t* kRetryWaitsKey = L"Debug\\RetryWaits";
  static constexpr int kStopCheckMilliseconds = 250;

  static boost::shared_ptr<RetryController> CreateInstance(
      boost::shared_ptr<IServerCallSession> session);

  // ShouldContinue(); the failure itself is not looked at.
  int CheckRetry(const ApplicationException& failure);
  // 1: give up and pass the failure on; 0: the wait is over, try again.
  int ShouldContinue();

  // Wakes every retry wait of the process so that it checks the abort and stop flags now.
  static void InterruptWaits();

  // The waits in force: "Debug\RetryWaits" when it holds one to three non-negative numbers,
  // else 1000, 5000, 10000.
  static std::vector<int> ConfiguredWaits();

 private:
  explicit RetryController(boost::shared_ptr<IServerCallSession> session);
  bool MustStop();
  // Waits up to milliseconds; returns early when MustStop() turns true.
  void Wait(int milliseconds);

  boost::shared_ptr<IServerCallSession> session_;
  std::vector<int> waits_;
  size_t nextWait_ = 0;
};

}  // namespace ZEV
