// The retry interval of a synchronisation context: reset, the back-off in two steps, the
// random draw and the lower bound that keeps the thread from polling without pause.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Logger.h"
#include "serverapi/CommonSynchronizationContext.h"
#include "support/LogLines.h"

namespace {

using ZEV::CommonSynchronizationContext;

// Checks the retry interval held by a synchronisation context, in milliseconds, against exact
// values, ranges and log lines. A minimal concrete context exposes the inherited interval methods,
// and a fixture opens the default logger to debug lines while each test runs. A table drives one
// call per row on a fresh context. Separate tests follow a maximum lowered under the default,
// values under the 10000 ms bound, and the static random draw at its numeric edges.
class TestContext : public CommonSynchronizationContext {
 public:
  TestContext() = default;
  // The five null collaborators suffice because the interval tests use only the two numbers. The
  // final false is what BuiltInValues sees as real-time events being off, whereas the default
  // constructor leaves them on.
  TestContext(unsigned long long defaultValue, unsigned long long maximum)
      : CommonSynchronizationContext(nullptr, nullptr, nullptr, nullptr, nullptr, defaultValue,
                                     maximum, false) {}
  bool IsSynchronizationEnabled() override { return true; }
  boost::shared_ptr<ZEV::IFileSynchronizationContext> CreateNewContext() override {
    return nullptr;
  }
};

// The level override belongs to the default logger, not to the test, so it must be put back
// afterwards or it would carry over into later tests.
class RetryIntervalTest : public testing::Test {
 protected:
  void SetUp() override {
    logger_ = ZEVLOG::Logger::Default();
    ASSERT_NE(nullptr, logger_);
    previous_ = logger_->GetOverride();
    // Set before any context exists, so that debug lines are written and can be counted; the table
    // also relies on this when it expects no line.
    logger_->SetOverride(ZEVLOG::kDebugLevel);
  }
  void TearDown() override { logger_->SetOverride(previous_); }

  ZEVLOG::Logger* logger_ = nullptr;
  ZEVLOG::Level previous_{};
};

TEST_F(RetryIntervalTest, BuiltInValues) {
  TestContext context;
  EXPECT_EQ(120000u, context.GetRetryTimeOut());
  EXPECT_TRUE(context.IsRealTimeEventsEnabled());
  EXPECT_FALSE(context.GetLocalFolders());
  EXPECT_FALSE(context.GetFileTransferStrategy());
  TestContext given(300000, 900000);
  EXPECT_EQ(300000u, given.GetRetryTimeOut());
  EXPECT_FALSE(given.IsRealTimeEventsEnabled());
}

// Each row: a context in a given state, one call, the interval after it and the one log line
// that call writes ("" when it writes none).
TEST_F(RetryIntervalTest, ResetAndDegradeTable) {
  // The one call under test; kSetDefault and kSetMax take the row's argument, the other two ignore
  // it.
  enum Step { kSetDefault, kSetMax, kDegrade, kReset };
  struct Row {
    const char* name;
    unsigned long long defaultValue, maximum;
    // 0 leaves the interval at the default, 1 puts it at a random value and 2 at the maximum.
    int degradesBefore;  // degrades applied before the call
    Step step;
    unsigned long long argument;
    // Both bounds are equal where the result is fixed; they differ only for the random draw.
    unsigned long long low, high;  // expected interval range after the call
    std::string line;
  };
  // Logged intervals start with minutes: 300000 ms appears as 5:0:0. The first degrade draws from
  // default + 60000 up to the maximum, so 120000 gives 180000 to 600000, and its row matches only
  // the start of the line. With a default of 570000 the lower end would be 630000, past the
  // maximum, so the result is exactly 600000.
  const Row rows[] = {
      {"new default resets at once", 120000, 600000, 0, kSetDefault, 300000, 300000, 300000,
       "Resetting sync interval to default value: 5:0:0"},
      {"same default again logs nothing", 300000, 600000, 0, kSetDefault, 300000, 300000, 300000,
       ""},
      {"a lower maximum leaves the current value", 120000, 600000, 2, kSetMax, 100000, 600000,
       600000, ""},
      {"first degrade draws from default + 60 s to maximum", 120000, 600000, 0, kDegrade, 0, 180000,
       600000, "Resetting sync interval to random value: "},
      {"second degrade reaches the maximum", 120000, 600000, 1, kDegrade, 0, 600000, 600000,
       "Resetting sync interval to max value: 10:0:0"},
      {"third degrade stays at the maximum", 120000, 600000, 2, kDegrade, 0, 600000, 600000,
       "Resetting sync interval to max value: 10:0:0"},
      {"default equal to maximum cannot degrade", 600000, 600000, 0, kDegrade, 0, 600000, 600000,
       "DegradeRetryTimeOut aborted. The default timeout is greater than max retry timeout."},
      {"default above maximum cannot degrade", 700000, 600000, 0, kDegrade, 0, 700000, 700000,
       "DegradeRetryTimeOut aborted. The default timeout is greater than max retry timeout."},
      {"range narrower than a minute gives the maximum", 570000, 600000, 0, kDegrade, 0, 600000,
       600000, "Resetting sync interval to random value: 10:0:0"},
      {"reset after the back-off", 120000, 600000, 2, kReset, 0, 120000, 120000,
       "Resetting sync interval to default value: 2:0:0"},
      {"reset at the default logs nothing", 120000, 600000, 0, kReset, 0, 120000, 120000, ""},
      {"zero default is raised to the lower bound", 120000, 600000, 0, kSetDefault, 0, 10000, 10000,
       "Default sync interval of 0 ms is too short; using 10000 ms"},
      {"one millisecond default is raised too", 120000, 600000, 0, kSetDefault, 1, 10000, 10000,
       "Default sync interval of 1 ms is too short; using 10000 ms"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestContext context(row.defaultValue, row.maximum);
    for (int i = 0; i < row.degradesBefore; ++i) {
      context.DegradeRetryTimeOut();
    }
    // Created after the preparatory degrades so that their lines don't count: in the third-degrade
    // row the second degrade has already written the same maximum line, and the count would be 2
    // instead of 1.
    ZEVTest::LogLines log;
    switch (row.step) {
      case kSetDefault:
        context.SetDefaultRetryTimeOut(row.argument);
        break;
      case kSetMax:
        context.SetMaxRetryTimeOut(row.argument);
        break;
      case kDegrade:
        context.DegradeRetryTimeOut();
        break;
      case kReset:
        context.ResetRetryTimeOut();
        break;
    }
    EXPECT_GE(context.GetRetryTimeOut(), row.low);
    EXPECT_LE(context.GetRetryTimeOut(), row.high);
    // An empty text can't be searched for, so silence is checked through the SyncEng tag instead.
    if (row.line.empty()) {
      EXPECT_EQ(0u, log.Containing("SyncEng").size());
    } else {
      EXPECT_EQ(1u, log.Containing(row.line).size());
    }
  }
}

// The back-off through its life: default, random, maximum; a maximum lowered below the
// default then makes the next degrade fall back to the default.
TEST_F(RetryIntervalTest, MaximumLoweredBelowTheDefaultDegradesToTheDefault) {
  TestContext context(120000, 600000);
  context.DegradeRetryTimeOut();
  // The first degrade lands on a random value; only the second makes the interval exactly 600000,
  // which the next steps need.
  context.DegradeRetryTimeOut();
  ASSERT_EQ(600000u, context.GetRetryTimeOut());
  context.SetMaxRetryTimeOut(100000);
  EXPECT_EQ(600000u, context.GetRetryTimeOut());
  ZEVTest::LogLines log;
  // The interval is 600000 here, away from the default, so the degrade moves it back to 120000 and
  // logs that. In the table's rows with a default at or above the maximum, the interval already
  // equals the default and the degrade is logged as aborted.
  context.DegradeRetryTimeOut();
  EXPECT_EQ(120000u, context.GetRetryTimeOut());
  EXPECT_EQ(1u, log.Containing("Default timeout greater than max retry timeout. Degrading to "
                               "default timeout: 2:0:0")
                    .size());
}

TEST_F(RetryIntervalTest, TinyMaximumAndConstructorValuesAreRaised) {
  // 9999 is the largest value still under the bound; 0 and 1 cover the bottom end.
  for (unsigned long long tiny : {0ull, 1ull, 9999ull}) {
    SCOPED_TRACE(tiny);
    TestContext context(tiny, tiny);
    EXPECT_EQ(10000u, context.GetRetryTimeOut());
    context.SetMaxRetryTimeOut(tiny);
    // Two degrades cover both back-off steps: neither the draw nor the maximum may take the
    // interval below 10000.
    context.DegradeRetryTimeOut();
    context.DegradeRetryTimeOut();
    EXPECT_EQ(10000u, context.GetRetryTimeOut());
  }
  TestContext context(120000, 600000);
  context.SetMaxRetryTimeOut(0);
  context.DegradeRetryTimeOut();  // default above maximum: nothing to degrade to
  EXPECT_EQ(120000u, context.GetRetryTimeOut());
}

TEST_F(RetryIntervalTest, RandomDrawStaysInRangeOnSixtyFourBitValues) {
  struct Row {
    unsigned long long low, high, min, max;
  };
  // The ull suffix matters: shifting a plain int by 40 bits would be undefined.
  const unsigned long long big = 1ull << 40;
  // Columns are the two arguments, then the permitted result range. With 0 and 60001 only 60000
  // and 60001 can be drawn. In the last row low + 60000 would wrap to 59989, which looks like a
  // valid lower end, so the maximum is required instead.
  const Row rows[] = {
      {120000, 600000, 180000, 600000},  {0, 60000, 60000, 60000},  // empty range: the maximum
      {0, 60001, 60000, 60001},          {big, big * 2, big + 60000, big * 2},  // beyond 32 bits
      {~0ull - 10, ~0ull, ~0ull, ~0ull},  // low + 60000 would wrap
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.low);
    // One draw could land in range by luck; repeating it makes a wrong bound more likely to show.
    for (int i = 0; i < 20; ++i) {
      const unsigned long long drawn =
          CommonSynchronizationContext::GetRandomRetryTimeOut(row.low, row.high);
      EXPECT_GE(drawn, row.min);
      EXPECT_LE(drawn, row.max);
    }
  }
}

}  // namespace
