/*
 * Reads a group of fault-injection settings once and turns later calls from test points into
 * thrown exceptions. Construction fills one TestData per registered name, and the test points then
 * reach these records by index. GenException checks the name filter, spends the threshold, then
 * spends the count and hands the code to ThrowForInjectedCode. One global mutex guards the shared
 * instance and the counters, even those of separately made generators.
 */
#include "foundation/ExceptionGenerator.h"

#include "foundation/DecimalText.h"
#include "foundation/IPreferences.h"
#include "foundation/InjectedExceptions.h"
#include "foundation/Log.h"

namespace ZEV {

boost::shared_ptr<ExceptionGenerator> s_ExceptionGenerator;
std::mutex s_ExceptionGeneratorMutex;

namespace {

// Malformed numbers count as 0: a bad code leaves the test disabled and a
// bad count never throws.
int ReadNumber(IPreferences& preferences, const std::wstring& key) {
  // Signed text is accepted: "-3" comes back as -3, which leaves a test disabled as a code, never
  // throws as a count and lets nothing through as a threshold.
  int value = 0;
  if (!ParseDecimalInt32(preferences.GetStringSetting(key, L"0"), value)) {
    return 0;
  }
  return value;
}

}  // namespace

ExceptionGenerator::ExceptionGenerator() { Initialize(); }

ExceptionGenerator::~ExceptionGenerator() = default;

boost::shared_ptr<ExceptionGenerator> ExceptionGenerator::Instance() {
  // The constructor runs under this lock, so Initialize must not call anything that locks it
  // again. If construction throws, the pointer stays empty and the next call tries again.
  std::lock_guard<std::mutex> lock(s_ExceptionGeneratorMutex);
  if (!s_ExceptionGenerator) {
    s_ExceptionGenerator.reset(new ExceptionGenerator());
  }
  return s_ExceptionGenerator;
}

void ExceptionGenerator::Initialize() {
  boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  prefix_ = preferences->GetStringSetting(GEN_TESTKEY, L"");
  injectionOn_ = !prefix_.empty();
  if (!injectionOn_) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kExceptGen,
               L"Fault injection is on for the preference group " << prefix_);
  // Disabled tests are stored too, because a position in tests_ must equal the position in
  // s_Prefixes.
  for (const std::wstring& testName : s_Prefixes) {
    TestData data;
    data.testName = testName;
    const std::wstring stem = KeyStem(data);
    data.name = preferences->GetStringSetting(stem + L"Name", L"");
    data.count = ReadNumber(*preferences, stem + L"Count");
    data.exception = ReadNumber(*preferences, stem + L"Exception");
    data.enabled = data.exception > 0;
    data.threshold = ReadNumber(*preferences, stem + L"Threshold");
    tests_.push_back(data);
  }
}

std::wstring ExceptionGenerator::KeyStem(const TestData& data) const {
  return prefix_ + L"\\" + data.testName;
}

TestData* ExceptionGenerator::Find(int test) {
  if (test < 0 || static_cast<size_t>(test) >= tests_.size()) {
    return nullptr;
  }
  return &tests_[static_cast<size_t>(test)];
}

void ExceptionGenerator::GenException(int test, const std::wstring& name) {
  if (!injectionOn_) {
    return;
  }
  std::lock_guard<std::mutex> lock(s_ExceptionGeneratorMutex);
  TestData* data = Find(test);
  if (data == nullptr || !data->enabled) {
    return;
  }
  if (!data->name.empty() && data->name != name) {
    return;
  }
  // A call with another name has already returned, so it uses up nothing. With threshold 2 and
  // count 1, matching calls one and two pass, the third throws and the fourth passes.
  if (data->threshold > 0) {
    --data->threshold;
    return;
  }
  if (data->count > 0) {
    // Lowered before the throw, since nothing after ThrowException runs once it throws.
    --data->count;
    ThrowException(*data);
  }
}

bool ExceptionGenerator::ExceptionEnabled(int test, const std::wstring& name) {
  if (!injectionOn_) {
    return false;
  }
  std::lock_guard<std::mutex> lock(s_ExceptionGeneratorMutex);
  const TestData* data = Find(test);
  return data != nullptr && data->enabled && (data->name.empty() || data->name == name);
}

void ExceptionGenerator::ThrowException(int test) {
  if (!injectionOn_) {
    return;
  }
  std::lock_guard<std::mutex> lock(s_ExceptionGeneratorMutex);
  TestData* data = Find(test);
  if (data != nullptr && data->enabled) {
    ThrowException(*data);
  }
}

void ExceptionGenerator::ThrowException(TestData& data) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kExceptGen,
               L"ThrowException: Throwing " << data.exception);
  ThrowForInjectedCode(data.exception);
}

std::wstring ExceptionGenerator::GetExtendedSetting(int test, const std::wstring& key,
                                                    const std::wstring& defaultValue) const {
  // With injection off tests_ is empty, so no index could be valid.
  if (!injectionOn_ || test < 0 || static_cast<size_t>(test) >= tests_.size()) {
    return defaultValue;
  }
  return IPreferences::Instance()->GetStringSetting(
      KeyStem(tests_[static_cast<size_t>(test)]) + key, defaultValue);
}

}  // namespace ZEV
