// ctest-label: component
// Option management's sources fetching through the session's call manager from the reference
// server: links before sign-in, then the user record, policies and limits.

#include "CallFrameworkFixture.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionManagement.h"
#include "serverapi/calls/ServerOptionCallManager.h"
#include "support/WaitFor.h"

namespace {

// Option values arrive in the background after a start or a change of the sign-in state, so a test
// polls through Option() until the expected one is there.
class OptionCallsTest : public ZEVTest::CallFrameworkFixture {
 protected:
  // Option management fetches through the session's call manager, so it is stopped before the base
  // fixture takes the session down. The pointer is still null if a test ends before creating it.
  void TearDown() override {
    if (options_management_) {
      options_management_->Stop();
      options_management_.reset();
    }
    CallFrameworkFixture::TearDown();
  }
  ZEV::OptionInformation Option(ZEV::OptionType type) {
    return options_management_->GetOptionByType(type);
  }

  std::unique_ptr<ZEV::OptionManagement> options_management_;
};

TEST_F(OptionCallsTest, OptionsRefreshFromTheServerBeforeAndAfterSignIn) {
  ZEVRef::ServerLimits limits = server_->Limits();
  // The limits all differ, so two of them swapped on the way would show: 111 for file names cannot
  // pass for the 112 of folder names.
  limits.maxFileSize = 123456789;
  limits.storageQuota = 987654321;
  limits.maxFileNameLength = 111;
  limits.maxFolderNameLength = 112;
  limits.maxNumOfItemsInFolder = 113;
  limits.maxNumOfFilesInFolder = 114;
  limits.maxNumOfFoldersInFolder = 115;
  server_->SetLimits(limits);
  server_->SetHasPolicies(kUser, true);

  options_management_.reset(new ZEV::OptionManagement(boost::shared_ptr<ZEV::IOptionCallManager>(
      new ZEV::ServerOptionCallManager(session_->GetCallManager()))));
  options_management_->Start();

  // Signed out, only the links come, without credentials.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return Option(ZEV::kOptionLinkHomePage).GetID() == 1; }));
  const std::wstring home = Option(ZEV::kOptionLinkHomePage).GetStringValue();
  // A position of 0 means that the link begins with the server's address, not merely that it
  // contains it.
  EXPECT_EQ(0u, home.find(ZEV::UTF8ToWide(server_->BaseUrl()))) << ZEV::WideToUTF8(home);
  EXPECT_EQ(0, session_->loginsSuccessful.load());
  // The limit is still zero here, so the wait after sign-in cannot be met by a value fetched
  // earlier.
  EXPECT_EQ(0u, Option(ZEV::kOptionMaxFileSize).GetValue());

  options_management_->SetSignedInState(true);
  // The limit and the policy come from different sources and may arrive in either order, so the
  // wait asks for both before the remaining values are read.
  ASSERT_TRUE(ZEVTest::WaitFor([&] {
    return Option(ZEV::kOptionMaxFileSize).GetValue() == 123456789 &&
           Option(ZEV::kOptionPolicy40).GetID() == 40;
  }));
  EXPECT_EQ(987654321u, Option(ZEV::kOptionMaxStorage).GetValue());
  const std::vector<std::pair<ZEV::OptionType, unsigned long long>> expected = {
      {ZEV::kOptionMaxFileNameLength, 111},  {ZEV::kOptionMaxFolderNameLength, 112},
      {ZEV::kOptionMaxItemsInFolder, 113},   {ZEV::kOptionMaxFilesInFolder, 114},
      {ZEV::kOptionMaxFoldersInFolder, 115},
  };
  for (const auto& option : expected) {
    EXPECT_EQ(option.second, Option(option.first).GetValue()) << option.first;
  }
  // The user record: policies present, so the policy source was asked.
  EXPECT_TRUE(Option(ZEV::kOptionHasPolicies).GetEnabled());
  // These policies are read without a further wait: they are expected to have arrived together
  // with policy 40.
  EXPECT_EQ(39, Option(ZEV::kOptionPolicy39).GetID());
  EXPECT_EQ(47, Option(ZEV::kOptionPolicy47).GetID());
  EXPECT_FALSE(Option(ZEV::kOptionPolicy40).GetMandatory());
}

}  // namespace
