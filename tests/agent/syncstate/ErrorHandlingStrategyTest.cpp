/*
 * Plays scripts of sync events to the strict and the relaxed error strategy and compares the state
 * they report afterwards. Small functions join steps into passes and passes into scripts;
 * RunScript turns a step into calls on the strategy or moves a fake clock, then collects the
 * result in an Outcome. The relaxed strategy reads that same clock through a lambda, so waits in a
 * script count as time for it. The last two tests cover its thresholds, which must be stored in
 * the preferences before the strategy is made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "agent/syncstate/RelaxedErrorHandlingStrategy.h"
#include "agent/syncstate/StrictErrorHandlingStrategy.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "support/LogLines.h"

namespace {

// ---- Scripts of pass events ----

enum class Ev {
  // A start also clears an unsynchronised state left by the pass before, in both strategies.
  kStart,      // a pass the user asked for
  kStartIdle,  // a scheduled pass: not syncing until it works
  kConnected,
  kWork,  // the first operation of a pass
  kComplete,
  // Ends the pass by itself, with no kComplete after it. The relaxed strategy counts it as one
  // error.
  kAuthFailure,
  kAbort,  // with the step's error
  kCancel,
  kConnectionFailure,
  kTimeout,
  kError,  // the step's error, `count` times
  kWait,   // the clock moves on by `count` seconds
};

// The relaxed strategy treats the kinds in the tables in three ways. SQLite, 500, too many files
// and transfer errors are counted towards the threshold. 401, denied access and the time-out text
// change nothing. IO and the plain 409 make their pass unsynchronised at once, without being
// counted.
enum class Err { kNone, kSQLite, kIO, kHTTP401, kHTTP409, kHTTP500, kTooManyFiles, kAccessDenied,
                 kTimeoutText, kTransfer, kAborted };

// The count means repetitions for kError and seconds for kWait, and the other events ignore it.
// The defaults let a step be written as its event alone.
struct Step {
  Ev ev;
  Err err = Err::kNone;
  int count = 1;
};
typedef std::vector<Step> Script;

// The left script is taken by value, so a script held in a constant can be extended again and
// again without changing.
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Script Repeat(int times, const Script& script) {
  Script all;
  for (int i = 0; i < times; ++i) {
    all = all + script;
  }
  return all;
}

Script Wait(int seconds) { return {{Ev::kWait, Err::kNone, seconds}}; }

// A pass of a minute with `errors` item errors of one kind, ended by `end`.
Script Pass(int errors, Err err = Err::kSQLite, Ev end = Ev::kComplete) {
  Script pass{{Ev::kStart}};
  // With no errors the step is left out, which makes a clean pass.
  if (errors > 0) {
    pass.push_back({Ev::kError, err, errors});
  }
  // The errors come first and the minute after them. Two passes with Wait(2340) between them thus
  // start, fail and end 2340 + 60 = 2400 seconds apart, whichever of these moments is measured.
  return pass + Wait(60) + Script{{end}};
}

// No item error is involved. The relaxed strategy still counts the pass as failing, with its error
// count unchanged.
Script ConnectionLost() { return Script{{Ev::kStart}} + Wait(60) + Script{{Ev::kConnectionFailure}}; }
Script TimedOut() { return Script{{Ev::kStart}} + Wait(60) + Script{{Ev::kTimeout}}; }

// Calls use(error) with a real exception of the kind.
template <typename Use>
void WithError(Err err, Use use) {
  switch (err) {
    // Nothing is called, so a kError or kAbort step without a kind would have no effect at all.
    case Err::kNone:
      break;
    case Err::kSQLite:
      use(ZEV::SQLiteDatabaseException(5, ZEV::SQLITEDATABASEEXCEPTION));
      break;
    case Err::kIO:
      use(ZEV::IOException("IOEXCEPTION"));
      break;
    case Err::kHTTP401:
      use(ZEV::AuthenticationFailedException(401, 0, L"", L"", 401, L""));
      break;
    case Err::kHTTP409:
      use(ZEV::ServerException(409, 0, L"conflict", L"", 409, L""));
      break;
    case Err::kHTTP500:
      use(ZEV::ServerException(500, 0, L"", L"", 500, L""));
      break;
    case Err::kTooManyFiles:
      // This has the same status as kHTTP409 and differs in the second argument and the text. That
      // is enough to make it a counted error instead of a fatal one, so the status alone does not
      // decide.
      use(ZEV::ServerException(409, 16151, L"too many files", L"", 409, L""));
      break;
    case Err::kAccessDenied:
      use(ZEV::LocalFileAccessDeniedException());
      break;
    case Err::kTimeoutText:
      // This is an error about a time-out on a single item, not the kTimeout event: it neither
      // sets the time-out state nor raises the retries.
      use(ZEV::InternetTimeout(L"curl", 28, ZEV::INTERNETTIMEOUT));
      break;
    case Err::kTransfer:
      use(ZEV::FileTransferException());
      break;
    case Err::kAborted:
      use(ZEV::OperationAbortedException());
      break;
  }
}

// The rows fill this by position, so the order of the fields is also the order of the columns in
// the tables.
struct Outcome {
  bool synched;
  // Keeps what the final state can lose: a pass may end unsynchronised and the next start makes
  // IsSynched() true again.
  int unsynchedPassEnds;  // pass ends after which IsSynched() was false
  bool syncing;
  bool networkAvailable;
  bool timeout;
  int connectionRetries;
  int timeoutRetries;
  // Relaxed only.
  int errorCount;
  // Counts passes, not errors: a pass with 50 errors adds one, and so does a lost connection
  // without any.
  int failingPasses;
};

// A new field has to be added here and in the output below, or a difference in it would pass
// unnoticed or unexplained.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.synched == b.synched && a.unsynchedPassEnds == b.unsynchedPassEnds &&
         a.syncing == b.syncing && a.networkAvailable == b.networkAvailable &&
         a.timeout == b.timeout && a.connectionRetries == b.connectionRetries &&
         a.timeoutRetries == b.timeoutRetries && a.errorCount == b.errorCount &&
         a.failingPasses == b.failingPasses;
}

// The test library uses this to print both outcomes of a failed row. The two retries appear as
// connection/time-out.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{synched " << o.synched << ", unsynched ends " << o.unsynchedPassEnds
             << ", syncing " << o.syncing << ", network " << o.networkAvailable << ", timeout "
             << o.timeout << ", retries " << o.connectionRetries << "/" << o.timeoutRetries
             << ", errors " << o.errorCount << ", failing " << o.failingPasses << "}";
}

Outcome RunScript(ZEV::SyncErrorHandlingStrategy& strategy, std::int64_t& clock, const Script& script) {
  // Starts with zeros, which is what the strict strategy keeps in the last two fields.
  Outcome outcome{};
  for (const Step& step : script) {
    // An event counts as the end of a pass unless its case says otherwise, so a new event that
    // ends nothing has to clear this flag.
    bool passEnd = true;
    switch (step.ev) {
      case Ev::kStart:
        // True marks a pass the user asked for, which is syncing at once. With false, IsSyncing()
        // waits for the first operation.
        strategy.OnSynchronizationStart(true);
        passEnd = false;
        break;
      case Ev::kStartIdle:
        strategy.OnSynchronizationStart(false);
        passEnd = false;
        break;
      case Ev::kConnected:
        // Contact with the server alone clears nothing: after three lost connections the network
        // stays unavailable and the retries stay at 3 until the pass ends.
        strategy.OnSynchronizationConnectedToServer();
        passEnd = false;
        break;
      case Ev::kWork:
        strategy.OnSyncTaskExecution();
        passEnd = false;
        break;
      case Ev::kComplete:
        strategy.OnSynchronizationComplete();
        break;
      case Ev::kAuthFailure:
        strategy.OnAuthenticationFailure();
        break;
      case Ev::kAbort:
        // The strategy gets the error only as a std::exception and has to find out its kind by
        // itself.
        WithError(step.err, [&](const std::exception& e) { strategy.OnSynchronizationAbort(e); });
        break;
      case Ev::kCancel:
        strategy.OnSynchronizationCancelled();
        break;
      case Ev::kConnectionFailure:
        strategy.OnInternetConnectionFailure();
        break;
      case Ev::kTimeout:
        strategy.OnInternetTimeoutException();
        break;
      case Ev::kError:
        for (int i = 0; i < step.count; ++i) {
          WithError(step.err, [&](const std::exception& e) { strategy.OnError(e); });
        }
        passEnd = false;
        break;
      case Ev::kWait:
        // No call is made here. The strategy notices the time when it next asks its clock.
        clock += step.count;
        passEnd = false;
        break;
    }
    // This has to be asked right after the event that ends the pass, before the next start can
    // change the answer.
    if (passEnd && !strategy.IsSynched()) {
      ++outcome.unsynchedPassEnds;
    }
  }
  outcome.synched = strategy.IsSynched();
  outcome.syncing = strategy.IsSyncing();
  outcome.networkAvailable = strategy.IsNetworkAvailable();
  outcome.timeout = strategy.IsNetworkTimeout();
  outcome.connectionRetries = strategy.GetConnectionRetries();
  outcome.timeoutRetries = strategy.GetTimeoutRetries();
  // Only the relaxed strategy has these counters, so they are read through its own type.
  if (auto* relaxed = dynamic_cast<ZEV::RelaxedErrorHandlingStrategy*>(&strategy)) {
    outcome.errorCount = relaxed->GetErrorCount();
    outcome.failingPasses = relaxed->GetFailingPasses();
  }
  return outcome;
}

// Time, errors, passes: the threshold test fills its texts and names in the same order and matches
// them by index.
const wchar_t* const kThresholdKeys[] = {ZEV::ERROR_TIME_THRESHOLD, ZEV::ERROR_THRESHOLD,
                                         ZEV::ERROR_CYCLE_THRESHOLD};

class ErrorHandlingStrategyTest : public ::testing::Test {
 protected:
  // The preferences are shared and outlast a test, so the thresholds are cleared on both sides. A
  // leftover value would change the tables that expect the defaults.
  ErrorHandlingStrategyTest() { ClearThresholds(); }
  ~ErrorHandlingStrategyTest() override { ClearThresholds(); }

  static void ClearThresholds() {
    for (const wchar_t* key : kThresholdKeys) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
  }
};

struct Row {
  const char* name;
  bool strict;
  Script script;
  Outcome expected;
};

// Outcome columns: synched, unsynched pass ends, syncing, network available,
// timeout, connection retries, timeout retries, error count, failing passes.
TEST_F(ErrorHandlingStrategyTest, EventTablesWithDefaultThresholds) {
  // 50 + 9 = 59 errors in ten passes: the error threshold is met from the first pass, so the tenth
  // failing pass is what ends the tolerance.
  const Script tenFailing = Pass(50) + Repeat(9, Pass(1));
  const Script threeLost = Repeat(3, ConnectionLost());
  // By default the relaxed strategy gives up at the end of a failing pass once it has counted 50
  // errors and, besides, either ten failing passes or more than 2400 seconds since the first one.
  // In the first row a round takes 60 + 840 + 60 = 960 seconds and two failing passes: 49 rounds
  // and two more time-outs make 100 passes but only 49 errors. The time-out retries end at 3,
  // since a completed pass sets them back to zero.
  const Row rows[] = {
      // Counted errors below the threshold never end the tolerance, however
      // long the failing run lasts (100 failing passes over 13 hours).
      {"49 errors over 100 failing passes", false,
       Repeat(49, Pass(1) + Wait(840) + TimedOut()) + Repeat(2, Wait(840) + TimedOut()),
       {true, 0, false, true, true, 0, 3, 49, 100}},
      {"one pass of 50 errors is the first failing pass", false, Pass(50),
       {true, 0, false, true, false, 0, 0, 50, 1}},
      {"ninth failing pass", false, Pass(50) + Repeat(8, Pass(1)),
       {true, 0, false, true, false, 0, 0, 58, 9}},
      {"tenth failing pass", false, tenFailing, {false, 1, false, true, false, 0, 0, 59, 10}},
      {"the next pass start reports synchronised again", false, tenFailing + Script{{Ev::kStart}},
       {true, 1, true, true, false, 0, 0, 59, 10}},
      {"second failing pass exactly 2400 s after the first", false,
       Pass(50) + Wait(2340) + Pass(1), {true, 0, false, true, false, 0, 0, 51, 2}},
      {"second failing pass more than 2400 s after the first", false,
       Pass(50) + Wait(2341) + Pass(1), {false, 1, false, true, false, 0, 0, 51, 2}},
      {"IOEXCEPTION makes only its pass unsynchronised and clears the counting", false,
       Pass(50) + Repeat(8, Pass(1)) + Pass(1, Err::kIO) + Pass(1),
       {true, 1, false, true, false, 0, 0, 1, 1}},
      {"a clean pass after IOEXCEPTION", false, Pass(1, Err::kIO) + Pass(0),
       {true, 1, false, true, false, 0, 0, 0, 0}},
      {"401 changes nothing", false, Repeat(10, Pass(50, Err::kHTTP401)),
       {true, 0, false, true, false, 0, 0, 0, 0}},
      {"409 is fatal", false, Pass(1, Err::kHTTP409), {false, 1, false, true, false, 0, 0, 0, 0}},
      {"counted kinds", false,
       Pass(10, Err::kHTTP500) + Pass(10, Err::kTooManyFiles) + Pass(10, Err::kTransfer) +
           Pass(10, Err::kSQLite) + Pass(10, Err::kHTTP500),
       {true, 0, false, true, false, 0, 0, 50, 5}},
      {"ignored texts", false, Pass(60, Err::kAccessDenied) + Pass(60, Err::kTimeoutText),
       {true, 0, false, true, false, 0, 0, 0, 0}},
      {"authentication failure counts one error", false,
       Script{{Ev::kStart}, {Ev::kAuthFailure}}, {true, 0, false, true, false, 0, 0, 1, 1}},
      {"abort counts its error", false,
       Script{{Ev::kStart}, {Ev::kAbort, Err::kSQLite}}, {true, 0, false, true, false, 0, 0, 1, 1}},
      {"three connection failures", false, threeLost, {true, 0, false, false, false, 3, 0, 0, 3}},
      {"connected again: still unavailable until the pass ends", false,
       threeLost + Script{{Ev::kStart}, {Ev::kConnected}}, {true, 0, true, false, false, 3, 0, 0, 3}},
      {"the connected pass completes", false,
       threeLost + Script{{Ev::kStart}, {Ev::kConnected}, {Ev::kComplete}},
       {true, 0, false, true, false, 0, 0, 0, 0}},
      {"the connected pass times out", false,
       threeLost + Script{{Ev::kStart}, {Ev::kConnected}, {Ev::kTimeout}},
       {true, 0, false, true, true, 0, 1, 0, 4}},
      {"a scheduled pass is syncing from its first operation", false,
       Script{{Ev::kStartIdle}, {Ev::kWork}}, {true, 0, true, true, false, 0, 0, 0, 0}},
      {"strict: one error until the next start", true, Script{{Ev::kStart}, {Ev::kError, Err::kSQLite}},
       {false, 0, true, true, false, 0, 0, 0, 0}},
      {"strict: still after the pass completes", true,
       Script{{Ev::kStart}, {Ev::kError, Err::kHTTP401}, {Ev::kComplete}},
       {false, 1, false, true, false, 0, 0, 0, 0}},
      {"strict: the next start", true,
       Script{{Ev::kStart}, {Ev::kError, Err::kSQLite}, {Ev::kComplete}, {Ev::kStart}},
       {true, 1, true, true, false, 0, 0, 0, 0}},
      {"strict: three connection failures", true, threeLost,
       {false, 3, false, false, false, 0, 0, 0, 0}},
      {"strict: time-out", true, TimedOut(), {false, 1, false, true, true, 0, 0, 0, 0}},
      {"strict: cancel", true, Script{{Ev::kStart}, {Ev::kCancel}},
       {false, 1, false, true, false, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    // A new clock and new strategies for each row keep the rows independent, so they can be
    // reordered or removed.
    std::int64_t clock = 1700000000;
    ZEV::StrictErrorHandlingStrategy strict;
    ZEV::RelaxedErrorHandlingStrategy relaxed([&clock] { return clock; });
    // The two branches have different types, and the cast gives the conditional a common one: the
    // base class that RunScript takes.
    ZEV::SyncErrorHandlingStrategy& strategy =
        row.strict ? static_cast<ZEV::SyncErrorHandlingStrategy&>(strict) : relaxed;
    EXPECT_EQ(row.expected, RunScript(strategy, clock, row.script)) << row.name;
  }
}

// The thresholds come from the preferences; a text that is not a whole
// number gives its own threshold the default with one warning and does not
// stop the others from being read.
TEST_F(ErrorHandlingStrategyTest, ThresholdsFromThePreferences) {
  struct ThresholdRow {
    // An absent key differs from an empty text: both lead to the default, but only the empty text
    // brings a warning.
    boost::optional<std::wstring> time, errors, cycles;  // none: the key is absent
    std::int64_t timeThreshold;
    int errorThreshold;
    int cycleThreshold;
    std::vector<std::string> warned;
  };
  // The whole text must be a number that fits, so "12x", " 7" and the empty text fail. 99999999999
  // is too large for the error count, an int, but fits the time, which has 64 bits. A negative
  // number is accepted as it stands.
  const ThresholdRow rows[] = {
      {boost::none, boost::none, boost::none, 2400, 50, 10, {}},
      {std::wstring(L"600"), std::wstring(L"5"), std::wstring(L"2"), 600, 5, 2, {}},
      {boost::none, std::wstring(L"abc"), std::wstring(L"3"), 2400, 50, 3, {"ErrorThreshold"}},
      {std::wstring(L"12x"), std::wstring(L"7"), boost::none, 2400, 7, 10, {"ErrorTimeThreshold"}},
      {std::wstring(L"86400"), std::wstring(L" 7"), std::wstring(L""), 86400, 50, 10,
       {"ErrorThreshold", "ErrorCycleThreshold"}},
      {std::wstring(L"99999999999"), std::wstring(L"99999999999"), std::wstring(L"-1"),
       99999999999LL, 50, -1, {"ErrorThreshold"}},
  };
  const char* const names[] = {"ErrorTimeThreshold", "ErrorThreshold", "ErrorCycleThreshold"};
  for (const ThresholdRow& row : rows) {
    // Rows with absent keys would otherwise still see the texts of the row before.
    ClearThresholds();
    const boost::optional<std::wstring> texts[] = {row.time, row.errors, row.cycles};
    for (int i = 0; i < 3; ++i) {
      if (texts[i]) {
        ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(kThresholdKeys[i], *texts[i]));
      }
    }
    // The log has to be captured before the strategy is made, or warnings about the preferences
    // would be missed.
    ZEVTest::LogLines log;
    ZEV::RelaxedErrorHandlingStrategy strategy;
    EXPECT_EQ(row.timeThreshold, strategy.GetTimeThreshold());
    EXPECT_EQ(row.errorThreshold, strategy.GetErrorThreshold());
    EXPECT_EQ(row.cycleThreshold, strategy.GetCycleThreshold());
    std::vector<std::string> warned;
    for (const char* name : names) {
      const size_t lines = log.Containing("\"" + std::string(name) + "\"").size();
      // Finding no line is fine here, since most keys are readable. Two lines would mean a
      // repeated warning, which the list below could not show.
      EXPECT_LE(lines, 1u) << name;
      if (lines == 1) {
        warned.push_back(name);
      }
    }
    // The names are collected in the fixed order of the array, so the expected lists have to
    // follow it too.
    EXPECT_EQ(row.warned, warned) << "time " << row.timeThreshold;
  }
}

// Thresholds taken from the preferences shape the rule: two errors and two
// failing passes are enough.
TEST_F(ErrorHandlingStrategyTest, StoredThresholdsApply) {
  // The time threshold stays at its default. The two passes last only 120 seconds together, so it
  // is the number of passes that decides.
  ZEV::IPreferences::Instance()->SetSetting(ZEV::ERROR_THRESHOLD, L"2");
  ZEV::IPreferences::Instance()->SetSetting(ZEV::ERROR_CYCLE_THRESHOLD, L"2");
  std::int64_t clock = 1700000000;
  ZEV::RelaxedErrorHandlingStrategy strategy([&clock] { return clock; });
  // After the first pass one error and one failing pass are still tolerated. The second brings
  // both to 2, which gives exactly one unsynchronised end.
  EXPECT_EQ((Outcome{false, 1, false, true, false, 0, 0, 2, 2}),
            RunScript(strategy, clock, Pass(1) + Pass(1)));
}

}  // namespace
