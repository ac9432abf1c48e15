/*
 * Hands out the shared parts of a synchronisation and steps its retry interval from the default
 * through a random value to the maximum. The step reached is not stored: DegradeRetryTimeOut
 * infers it by comparing the current interval with the default, so construction and
 * SetDefaultRetryTimeOut leave the two equal. Default and maximum pass through AtLeastMinimum on
 * their way in, which lets the later arithmetic do without a check for tiny values.
 */
#include "serverapi/CommonSynchronizationContext.h"

#include <ctime>
#include <random>
#include <string>

#include "foundation/Log.h"

namespace ZEV {

namespace {

// minutes:seconds:milliseconds without leading zeros; 120000 is "2:0:0".
std::wstring DurationText(unsigned long long ms) {
  return std::to_wstring(ms / 60000) + L":" + std::to_wstring((ms / 1000) % 60) + L":" +
         std::to_wstring(ms % 1000);
}

// Raises a short value and logs a warning instead of failing: 5000 becomes 10000, while exactly
// 10000 passes unchanged.
unsigned long long AtLeastMinimum(unsigned long long milliseconds, const wchar_t* what) {
  if (milliseconds >= CommonSynchronizationContext::kMinimumRetryTimeOut) {
    return milliseconds;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
               what << L" of " << milliseconds << L" ms is too short; using "
                    << CommonSynchronizationContext::kMinimumRetryTimeOut << L" ms");
  return CommonSynchronizationContext::kMinimumRetryTimeOut;
}

}  // namespace

CommonSynchronizationContext::CommonSynchronizationContext()
    : RetryTimeOut(kDefaultRetryTimeOut),
      DefaultRetryTimeOut(kDefaultRetryTimeOut),
      MaxRetryTimeOut(kMaxRetryTimeOut),
      RealTimeEventsEnabled(true) {}

// Members initialise in declaration order, so RetryTimeOut already holds the raised default when
// DefaultRetryTimeOut copies it. Swapping the two declarations in the class would read an unset
// value. Copying also keeps the warning for a short default to one line.
CommonSynchronizationContext::CommonSynchronizationContext(
    boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
    boost::shared_ptr<IFileHierarchy> remoteHierarchy,
    boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
    boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate,
    boost::shared_ptr<IFileTransferStrategy> transferStrategy,
    unsigned long long defaultRetryTimeOut, unsigned long long maxRetryTimeOut,
    bool realTimeEventsEnabled)
    : LocalHierarchy(std::move(localHierarchy)),
      RemoteHierarchy(std::move(remoteHierarchy)),
      FolderDelegate(std::move(folderDelegate)),
      FileDelegate(std::move(fileDelegate)),
      TransferStrategy(std::move(transferStrategy)),
      RetryTimeOut(AtLeastMinimum(defaultRetryTimeOut, L"Default sync interval")),
      DefaultRetryTimeOut(RetryTimeOut.load()),
      MaxRetryTimeOut(AtLeastMinimum(maxRetryTimeOut, L"Maximum sync interval")),
      RealTimeEventsEnabled(realTimeEventsEnabled) {}

CommonSynchronizationContext::~CommonSynchronizationContext() {
  TransferStrategy.reset();
  FileDelegate.reset();
  FolderDelegate.reset();
  RemoteHierarchy.reset();
  LocalHierarchy.reset();
}

boost::shared_ptr<ILocalFileHierarchy> CommonSynchronizationContext::GetLocalFolders() {
  return LocalHierarchy;
}

boost::shared_ptr<IFileHierarchy> CommonSynchronizationContext::GetRemoteFolders() {
  return RemoteHierarchy;
}

boost::shared_ptr<IFolderSynchronizationDelegate>
CommonSynchronizationContext::GetFolderSynchronizationDelegate() {
  return FolderDelegate;
}

boost::shared_ptr<IFileSynchronizationDelegate>
CommonSynchronizationContext::GetFileSynchronizationDelegate() {
  return FileDelegate;
}

boost::shared_ptr<IFileTransferStrategy> CommonSynchronizationContext::GetFileTransferStrategy() {
  return TransferStrategy;
}

bool CommonSynchronizationContext::IsRealTimeEventsEnabled() { return RealTimeEventsEnabled; }

void CommonSynchronizationContext::SetDefaultRetryTimeOut(unsigned long long milliseconds) {
  // Stored before the reset, which reads it back; in the other order the interval would return to
  // the old default.
  DefaultRetryTimeOut = AtLeastMinimum(milliseconds, L"Default sync interval");
  ResetRetryTimeOut();
}

void CommonSynchronizationContext::SetMaxRetryTimeOut(unsigned long long milliseconds) {
  MaxRetryTimeOut = AtLeastMinimum(milliseconds, L"Maximum sync interval");
}

void CommonSynchronizationContext::ResetRetryTimeOut() {
  const unsigned long long defaultValue = DefaultRetryTimeOut;
  // Skips the store and the log line when the interval is already at the default, so repeated
  // resets stay silent.
  if (RetryTimeOut != defaultValue) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Resetting sync interval to default value: " << DurationText(defaultValue));
    RetryTimeOut = defaultValue;
  }
}

void CommonSynchronizationContext::DegradeRetryTimeOut() {
  // Each value is loaded once, so the tests, the stored result and the log line agree even while
  // another thread changes the settings.
  const unsigned long long current = RetryTimeOut;
  const unsigned long long defaultValue = DefaultRetryTimeOut;
  const unsigned long long maximum = MaxRetryTimeOut;
  // Equality means no degrade has taken effect since the last reset. With 120000 and 600000 the
  // first call draws from 180000 to 600000, the second sets 600000, and further calls keep it.
  // When the default equals the maximum there is no room to grow and the interval stays.
  if (current == defaultValue) {
    if (defaultValue < maximum) {
      const unsigned long long drawn = GetRandomRetryTimeOut(defaultValue, maximum);
      RetryTimeOut = drawn;
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Resetting sync interval to random value: " << DurationText(drawn));
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"DegradeRetryTimeOut aborted. The default timeout is greater than max retry "
                   L"timeout.");
    }
  } else if (defaultValue <= maximum) {
    RetryTimeOut = maximum;
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Resetting sync interval to max value: " << DurationText(maximum));
  } else {
    // Reached when the maximum was lowered below the default after an earlier draw: with a default
    // of 120000 and a new maximum of 60000, the interval goes back to 120000.
    RetryTimeOut = defaultValue;
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Default timeout greater than max retry timeout. Degrading to default timeout: "
                     << DurationText(defaultValue));
  }
}

unsigned long long CommonSynchronizationContext::GetRetryTimeOut() { return RetryTimeOut; }

// The lower bound is moved up by a minute so that a draw is clearly longer than the default. For
// 120000 and 600000 the range is 180000 to 600000; for 550000 and 600000 the minute does not fit,
// so the result is 600000. A high of 60000 or less is returned at once, before the subtraction
// could wrap.
unsigned long long CommonSynchronizationContext::GetRandomRetryTimeOut(unsigned long long low,
                                                                       unsigned long long high) {
  // Written as a subtraction so that a low bound near the top of the range cannot wrap.
  if (high > 60000 && low < high - 60000) {
    // A generator local to the call leaves no shared state, so threads can draw at once without a
    // lock.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    return std::uniform_int_distribution<unsigned long long>(low + 60000, high)(generator);
  }
  return high;
}

}  // namespace ZEV
