#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ExceptionGeneratorTests.h"

namespace ZEV {

// The state of one fault-injection test, read from the preferences
// "<group>\<test>Name", "...Count", "...Exception" and "...Threshold".
struct TestData {
  bool enabled = false;   // the exception code is above 0
  std::wstring name;      // when not empty, only calls passing this name count
  int count = 0;          // throws left
  int exception = 0;      // code, see ThrowForInjectedCode
  int threshold = 0;      // matching calls still let through before throwing
  std::wstring testName;  // the registered name
};

// The built-in fault injector. A tester sets the preference "ExceptionTest"
// to a group name G and, per test T, the preferences G\T followed by
// "Exception" (code), "Count", "Threshold" and "Name"; test points placed in
// the operations then fail as configured. With "ExceptionTest" empty or
// missing, which is the normal case, every call returns at once.
// The configuration is read once, when the generator is made; counters are
// never reset, so a test stays silent after its count until the next start.
//
// Thread contract: Instance(), GenException, ExceptionEnabled and
// ThrowException(int) serialise on s_ExceptionGeneratorMutex (not recursive)
// and throw while holding it; nothing reached from under it calls back into
// the generator (the throw path only logs). IsTestEnabled and
// GetExtendedSetting read what is fixed after construction and take no lock.
class ExceptionGenerator {
 public:
  // Reads the preferences now. The agent uses Instance(); a generator made
  // directly is a separate one with its own counters.
  ExceptionGenerator();
  virtual ~ExceptionGenerator();
  ExceptionGenerator(const ExceptionGenerator&) = delete;
  ExceptionGenerator& operator=(const ExceptionGenerator&) = delete;

  // The process-wide generator, made on the first call.
  static boost::shared_ptr<ExceptionGenerator> Instance();

  // Whether injection is on. Test points that must compute the name to
  // pass ask this first.
  bool IsTestEnabled() const { return injectionOn_; }

  // The counted injection: a matching call first uses up the threshold,
  // then each throws the test's exception while the count lasts. A call
  // matches when the test is enabled and its name filter is empty or equals
  // `name` exactly. Invalid indexes are ignored.
  virtual void GenException(int test, const std::wstring& name);
  // Whether a call with `name` would match; changes nothing.
  virtual bool ExceptionEnabled(int test, const std::wstring& name);
  // Throws the enabled test's exception every time, ignoring the name
  // filter, the count and the threshold and changing none of them.
  virtual void ThrowException(int test);

  // The preference G\T followed by `key` (e.g. "NumBytes"), read with the
  // default, whether or not the test is enabled; the default when injection
  // is off or the index invalid.
  std::wstring GetExtendedSetting(int test, const std::wstring& key,
                                  const std::wstring& defaultValue) const;

 private:
  void Initialize();
  std::wstring KeyStem(const TestData& data) const;
  // REQUIRES: s_ExceptionGeneratorMutex held. Logs, then throws according to
  // the test's code (or returns for a code that stands for nothing).
  void ThrowException(TestData& data);
  // REQUIRES: s_ExceptionGeneratorMutex held (or construction).
  TestData* Find(int test);

  bool injectionOn_ = false;
  std::wstring prefix_;  // the group G
  std::vector<TestData> tests_;
};

extern boost::shared_ptr<ExceptionGenerator> s_ExceptionGenerator;
extern std::mutex s_ExceptionGeneratorMutex;

}  // namespace ZEV
