// The share window's folder lookup with the fault-injection point "GetFolderInfo401" on: a
// successful answer is reported as a failure and not kept, as long as the injection lasts.
// A program of its own: the process-wide injector reads its settings once.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/IPreferences.h"
#include "serverapi/calls/WSGetFolderInfoCall.h"

namespace {

TEST(FolderInfoFaultTest, InjectedUnauthorisedTurnsASuccessIntoAFailure) {
  ZEV::IPreferences& preferences = *ZEV::IPreferences::Instance();
  preferences.SetSetting(ZEV::GEN_TESTKEY, L"Grp");
  preferences.SetSetting(std::wstring(L"Grp\\") + ZEV::GEN_GETFOLDERINFO401 + L"Exception", L"3");
  preferences.SetSetting(std::wstring(L"Grp\\") + ZEV::GEN_GETFOLDERINFO401 + L"Count", L"1");

  boost::shared_ptr<boost::property_tree::wptree> answer(new boost::property_tree::wptree);
  answer->put(L"folder.name", L"Shared");
  std::vector<bool> outcomes;
  for (int i = 0; i < 2; ++i) {
    auto call = ZEV::WSGetFolderInfoCall::CreateInstance(nullptr, L"f",
                                                         [&](bool ok) { outcomes.push_back(ok); });
    call->OnCallComplete(200, answer);
    EXPECT_EQ(i == 1, static_cast<bool>(call->Response()));
  }
  // The count of one is used up by the first answer.
  EXPECT_EQ((std::vector<bool>{false, true}), outcomes);
}

}  // namespace
