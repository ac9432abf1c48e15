/*
 * Decides at each pass end whether the workspace still counts as synchronised, forgiving known
 * errors until they pile up. During a pass, OnError sorts errors with Classify and sets mFatal or
 * counts them. The end events then call PassEnd, which judges those marks and updates counters
 * that live on from pass to pass. OnSynchronizationStart clears the marks of the previous pass, so
 * it must come before the other events of a pass.
 */
#include "agent/syncstate/RelaxedErrorHandlingStrategy.h"

#include <cstring>
#include <string>

#include "foundation/DecimalText.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

std::int64_t SystemSeconds() { return SecondsSinceEpoch().total_seconds(); }

// The stored text of a threshold, or its default when it is absent. A text
// that is no whole number of the type keeps the default and says so once.
template <typename T, typename Parsed>
T ReadThreshold(const wchar_t* key, T fallback, bool (*parse)(const std::wstring&, Parsed&)) {
  // The default is handed over as text, so an absent key parses back to the default and causes no
  // warning.
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(key, std::to_wstring(fallback));
  Parsed value = 0;
  if (parse(text, value)) {
    return static_cast<T>(value);
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kApplication,
               L"The preference \"" << key << L"\" holds \"" << text
                                    << L"\", which is not a whole number; using " << fallback);
  return fallback;
}

// Compares the characters and not the pointers, since what() may return a copy of the constant.
bool Is(const std::exception& error, const char* text) {
  return std::strcmp(error.what(), text) == 0;
}

}  // namespace

RelaxedErrorHandlingStrategy::RelaxedErrorHandlingStrategy()
    : RelaxedErrorHandlingStrategy(&SystemSeconds) {}

RelaxedErrorHandlingStrategy::RelaxedErrorHandlingStrategy(Clock clock)
    : mClock(clock),
      mTimeThreshold(
          ReadThreshold<std::int64_t>(ERROR_TIME_THRESHOLD, kDefaultTimeThreshold, &ParseDecimalInt64)),
      mErrorThreshold(ReadThreshold(ERROR_THRESHOLD, kDefaultErrorThreshold, &ParseDecimalInt32)),
      mCycleThreshold(
          ReadThreshold(ERROR_CYCLE_THRESHOLD, kDefaultCycleThreshold, &ParseDecimalInt32)) {}

void RelaxedErrorHandlingStrategy::OnSynchronizationStart(bool syncRequested) {
  mSyncing = syncRequested;
  // Each pass starts as synchronised, even after one that ended otherwise. The error and pass
  // counters are left alone, as they span several passes.
  mSynched = true;
  mErrorThisPass = false;
  mFatal = false;
}

void RelaxedErrorHandlingStrategy::OnSynchronizationConnectedToServer() {
  // The retry counts are not touched: they last until a pass end clears them or a failure of the
  // other kind does.
  mConnectionFailure = false;
  mTimeout = false;
}

void RelaxedErrorHandlingStrategy::EndOfPassFlags() {
  mSyncing = false;
  mConnectionFailure = false;
  mTimeout = false;
  mConnectionRetries = 0;
  mTimeoutRetries = 0;
}

// A completed pass can still be a failing one, because PassEnd goes by the errors met on the way.
void RelaxedErrorHandlingStrategy::OnSynchronizationComplete() {
  EndOfPassFlags();
  PassEnd();
}

void RelaxedErrorHandlingStrategy::OnAuthenticationFailure() {
  EndOfPassFlags();
  CountOneError();
  PassEnd();
}

void RelaxedErrorHandlingStrategy::OnSynchronizationAbort(const std::exception& error) {
  mSyncing = false;
  // The error must be sorted before PassEnd, or the verdict on this pass would miss the very error
  // that ended it.
  OnError(error);
  EndOfPassFlags();
  PassEnd();
}

// A cancel adds no error of its own, so a pass cancelled before any error clears the counting like
// a good one.
void RelaxedErrorHandlingStrategy::OnSynchronizationCancelled() {
  EndOfPassFlags();
  PassEnd();
}

// EndOfPassFlags is not called, as it would wipe the flag and the retry count set here. A failure
// of one kind restarts the other's count: two connection failures and then a time-out leave 0 and
// 1.
void RelaxedErrorHandlingStrategy::OnInternetConnectionFailure() {
  mSyncing = false;
  mErrorThisPass = true;
  mConnectionFailure = true;
  ++mConnectionRetries;
  mTimeoutRetries = 0;
  PassEnd();
}

void RelaxedErrorHandlingStrategy::OnInternetTimeoutException() {
  mSyncing = false;
  mErrorThisPass = true;
  mConnectionRetries = 0;
  mTimeout = true;
  ++mTimeoutRetries;
  PassEnd();
}

void RelaxedErrorHandlingStrategy::OnError(const std::exception& error) {
  switch (Classify(error)) {
    case ErrorKind::kIgnored:
      break;
    case ErrorKind::kCounted:
      CountOneError();
      break;
    case ErrorKind::kFatal:
      mFatal = true;
      break;
  }
}

void RelaxedErrorHandlingStrategy::OnSyncTaskExecution() { mSyncing = true; }

// The order of the tests matters. Status 401 is ignored even when the code is 16150, and a server
// error with an unlisted status and code goes on to the text tests before it counts as fatal.
RelaxedErrorHandlingStrategy::ErrorKind RelaxedErrorHandlingStrategy::Classify(
    const std::exception& error) {
  if (const ServerException* server = dynamic_cast<const ServerException*>(&error)) {
    const unsigned long status = server->GetHTTPResponse();
    const unsigned int code = server->GetTAPIErrorCode();
    if (status == 401) {
      return ErrorKind::kIgnored;  // the login controller deals with it
    }
    if (code == 16150 || code == 16151 || status == 404 || status == 400 || status == 412 ||
        status == 402 || status == 507 || status == 403 || status == 500) {
      return ErrorKind::kCounted;
    }
  }
  if (Is(error, INTERNETTIMEOUT) || Is(error, LOCALFILEACCESSDENIEDEXCEPTION)) {
    return ErrorKind::kIgnored;
  }
  if (Is(error, SQLITEDATABASEEXCEPTION) || Is(error, UNEXPECTEDSERVERRESPONSEEXCEPTION) ||
      Is(error, UNEXPECTEDFILESIZEEXCEPTION) || Is(error, INTERNETEXCEPTION) ||
      Is(error, FILETRANSFEREXCEPTION)) {
    return ErrorKind::kCounted;
  }
  return ErrorKind::kFatal;
}

void RelaxedErrorHandlingStrategy::CountOneError() {
  mErrorThisPass = true;
  ++mErrorCount;
}

void RelaxedErrorHandlingStrategy::PassEnd() {
  // Tested first, so one fatal error outweighs any number of counted ones in the same pass.
  if (mFatal) {
    ResetWith(false);
    return;
  }
  if (!mErrorThisPass) {
    ResetWith(true);
    return;
  }
  ++mFailingPasses;
  const std::int64_t now = mClock();
  // 0 means that no run of failing passes is open. Later failing passes keep the first time, so
  // the span below grows with the run.
  if (mFirstErrorTime == 0) {
    mFirstErrorTime = now;
  }
  // With the defaults, five errors in each pass reach 50 errors and 10 passes together at the
  // tenth, which ends not synchronised. Fifty errors in the first pass alone are tolerated; a
  // second failing pass ends the tolerance if it ends 2401 seconds later, but not at 2400. The
  // counters stay, so the next failing pass fails the tests again.
  if (mErrorCount >= mErrorThreshold) {
    if (mFailingPasses >= mCycleThreshold || now - mFirstErrorTime > mTimeThreshold) {
      mSynched = false;
    }
  }
}

void RelaxedErrorHandlingStrategy::ResetWith(bool synched) {
  mSynched = synched;
  mFailingPasses = 0;
  mErrorCount = 0;
  mFirstErrorTime = 0;
}

}  // namespace ZEV
