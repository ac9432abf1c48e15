// ctest-label: component
// The synchronisation context: wiring of its parts for one session, the sign-in state read at
// each call, and independent copies from CreateNewContext, against the reference server.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <string>

#include "CallFrameworkFixture.h"
#include "ContextTestSession.h"
#include "WorkspaceTestSession.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ISynchronizationContextSession.h"
#include "serverapi/ServerSynchronizationContext.h"

namespace ZEVTest {
namespace {

// Open descriptors of this process on the file: one per SQLite connection to it.
int OpenConnections(const std::wstring& path) {
  const std::filesystem::path target = std::filesystem::weakly_canonical(ZEV::WideToUTF8(path));
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(entry.path(), error);
    if (!error && link == target) {
      ++count;
    }
  }
  return count;
}

class SynchronizationContextTest : public CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceTempFolderspec()));
    session_for_context_.reset(
        new ContextTestSession(boost::make_shared<WorkspaceTestSession>(session_)));
  }
  boost::shared_ptr<ContextTestSession> session_for_context_;
};

TEST_F(SynchronizationContextTest, NewContextSharesOnlyTheSession) {
  ZEV::ServerSynchronizationContext context(session_for_context_);
  ASSERT_TRUE(context.GetLocalFolders());
  ASSERT_TRUE(context.GetRemoteFolders());
  ASSERT_TRUE(context.GetFolderSynchronizationDelegate());
  ASSERT_TRUE(context.GetFileSynchronizationDelegate());
  ASSERT_TRUE(context.GetRemoteFolders()->Update(nullptr, true));
  EXPECT_EQ(context.GetRemoteFolders()->GetTopLevelFolder().GetFolderID(), L"0");

  const std::wstring serverDb =
      ZEV::IConfiguration::RawFactory()->GetServerHierarchyDatabaseFilespec();
  const int before = OpenConnections(serverDb);
  EXPECT_EQ(before, 2);  // the hierarchy's reads and the manager's writes (databases open lazily)

  const auto copy = context.CreateNewContext();
  EXPECT_NE(copy->GetLocalFolders(), context.GetLocalFolders());
  EXPECT_NE(copy->GetRemoteFolders(), context.GetRemoteFolders());
  EXPECT_NE(copy->GetFolderSynchronizationDelegate(), context.GetFolderSynchronizationDelegate());
  EXPECT_NE(copy->GetFileSynchronizationDelegate(), context.GetFileSynchronizationDelegate());
  // The copy's mirror is current already: nothing to write, read through its own connections.
  EXPECT_FALSE(copy->GetRemoteFolders()->Update(nullptr, true));
  EXPECT_EQ(copy->GetRemoteFolders()->GetTopLevelFolder().GetFolderID(), L"0");
  EXPECT_EQ(OpenConnections(serverDb), before + 2);

  // A copy of a copy is fresh again.
  const auto third = copy->CreateNewContext();
  EXPECT_NE(third->GetRemoteFolders(), copy->GetRemoteFolders());
}

TEST_F(SynchronizationContextTest, SignInStateAndRetryTimeOutsCarryOver) {
  ZEV::ServerSynchronizationContext context(session_for_context_);
  EXPECT_FALSE(context.IsSynchronizationEnabled());
  session_for_context_->loggedIn_ = true;
  EXPECT_TRUE(context.IsSynchronizationEnabled());
  EXPECT_EQ(context.GetRetryTimeOut(), 120000u);

  context.SetDefaultRetryTimeOut(300000);
  context.SetMaxRetryTimeOut(900000);
  context.DegradeRetryTimeOut();
  const unsigned long long degraded = context.GetRetryTimeOut();
  EXPECT_GE(degraded, 300000u);
  EXPECT_LE(degraded, 900000u);
  context.DegradeRetryTimeOut();
  EXPECT_EQ(context.GetRetryTimeOut(), 900000u);

  const auto copy = context.CreateNewContext();
  EXPECT_EQ(copy->GetRetryTimeOut(), 300000u);  // the default, not the degraded value
  EXPECT_TRUE(copy->IsRealTimeEventsEnabled());
  copy->DegradeRetryTimeOut();
  copy->DegradeRetryTimeOut();
  EXPECT_EQ(copy->GetRetryTimeOut(), 900000u);  // the maximum came along
  EXPECT_TRUE(copy->IsSynchronizationEnabled());
  context.ResetRetryTimeOut();
  EXPECT_EQ(context.GetRetryTimeOut(), 300000u);
}

}  // namespace
}  // namespace ZEVTest
