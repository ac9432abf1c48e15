// The share window's folder lookup with the fault-injection point "GetFolderInfo401" on: a
// successful answer is reported as a failure and not kept, as long as the injection lasts.
// The process-wide injector reads its settings once, at its first use, so the check runs in a
// process of its own (a death test started afresh), whatever the tests before it used.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/IPreferences.h"
#include "serverapi/calls/WSGetFolderInfoCall.h"

namespace {

// Runs in the child: exit code 0 when the injection behaved.
int RunInjectedFolderLookups() {
  ZEV::IPreferences& preferences = *ZEV::IPreferences::Instance();
  preferences.SetSetting(ZEV::GEN_TESTKEY, L"Grp");
  preferences.SetSetting(std::wstring(L"Grp\\") + ZEV::GEN_GETFOLDERINFO401 + L"Exception", L"3");
  preferences.SetSetting(std::wstring(L"Grp\\") + ZEV::GEN_GETFOLDERINFO401 + L"Count", L"1");

  boost::shared_ptr<boost::property_tree::wptree> answer(new boost::property_tree::wptree);
  answer->put(L"folder.name", L"Shared");
  std::vector<bool> outcomes;
  std::vector<bool> kept;
  for (int i = 0; i < 2; ++i) {
    auto call = ZEV::WSGetFolderInfoCall::CreateInstance(nullptr, L"f",
                                                         [&](bool ok) { outcomes.push_back(ok); });
    call->OnCallComplete(200, answer);
    kept.push_back(static_cast<bool>(call->Response()));
  }
  // The count of one is used up by the first answer.
  const std::vector<bool> expected{false, true};
  if (outcomes != expected) {
    std::fprintf(stderr, "outcomes wrong\n");
    return 1;
  }
  if (kept != expected) {
    std::fprintf(stderr, "kept answers wrong\n");
    return 2;
  }
  return 0;
}

TEST(FolderInfoFaultTest, InjectedUnauthorisedTurnsASuccessIntoAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RunInjectedFolderLookups()), testing::ExitedWithCode(0), "");
}

}  // namespace
