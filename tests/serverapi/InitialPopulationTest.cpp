// ctest-label: component
// The first population of the local workspace view: the complete view of the reference
// server's workspace seeds a real lwv.db on a worker thread, and the outcome reaches the
// callback on the main thread.

#include <boost/make_shared.hpp>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CallFrameworkFixture.h"
#include "ContextTestSession.h"
#include "TestClient.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "session/InitalLWVFolderPopulator.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

// Records the reports, which arrive on the main thread.
class RecordingPopulatorCallback : public ZEV::InitalLWVFolderPopulatorCallback {
 public:
  void OnLWVSetupComplete() override { reports.push_back("complete"); }
  void OnLWVSetupConnectionError() override { reports.push_back("connection error"); }
  void OnLWVSetupError() override { reports.push_back("error"); }
  std::vector<std::string> reports;
};

// The workspace session is shared: the context wraps it and the populator takes it directly, so
// what a run writes can be read back through context_. client_ talks to the reference server on
// its own account, which lets a test arrange remote folders without going through the code under
// test.
class InitialPopulationTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    // The three workspace folders have to exist on disk before the context and the populator are
    // built on the session below.
    for (const std::wstring& folder :
         {config->GetWorkspaceUserFolderspec(), config->GetWorkspaceAdminFolderspec(),
          config->GetWorkspaceTempFolderspec()}) {
      std::filesystem::create_directories(ZEV::WideToUTF8(folder));
    }
    workspace_ = boost::make_shared<ZEVTest::WorkspaceTestSession>(session_);
    context_.reset(new ZEV::ServerSynchronizationContext(
        boost::make_shared<ZEVTest::ContextTestSession>(workspace_)));
    callback_ = boost::make_shared<RecordingPopulatorCallback>();
    populator_.reset(new ZEV::InitalLWVFolderPopulator(workspace_, context_, callback_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    // A fatal failure here keeps the test body from running. MakeFolder sends its requests through
    // this signed-in client.
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
  }
  // The populator goes first, so no worker is left to use the context or the server while these
  // are taken down.
  void TearDown() override {
    populator_.reset();  // waits for its workers
    context_.reset();
    CallFrameworkFixture::TearDown();
  }

  // Returns the id from the server's reply, which can serve as the parent of a further folder;
  // parent "0" puts the folder at the top level. A reply without that id makes the lookup throw,
  // so a failed creation ends the test here.
  std::string MakeFolder(const std::string& parent, const std::string& name) {
    return client_
        ->SendXml("POST", "/folders/", ZEVRefTest::Form({{"parentid", parent}, {"name", name}}))
        .get<std::string>("folder.<xmlattr>.id");
  }
  // The count is taken on entry, so reports delivered earlier do not end the wait: with one report
  // present it waits for the second. Reports are delivered by the main loop, so one posted between
  // Start and this call stays queued until the loop runs here.
  std::string NextReport() {
    const size_t seen = callback_->reports.size();
    RunMainLoopUntil([&] { return callback_->reports.size() > seen; });
    return callback_->reports.back();
  }
  // The view's folders below the root by path, with SELECTED and TOGGLESELECTED.
  std::map<std::string, std::string> ViewFolders() {
    std::map<std::string, std::string> out;
    const auto local = context_->GetLocalFolders();
    Collect(*local, local->GetTopLevelFolder(), "", out);
    return out;
  }
  // Walks the tree depth first. The path of a folder plus a slash becomes the prefix of its
  // children, so "2013" below "Projects" is stored as "Projects/2013". A folder without children
  // ends the recursion.
  void Collect(ZEV::ILocalFileHierarchy& local, const ZEV::FolderInformation& folder,
               const std::string& prefix, std::map<std::string, std::string>& out) {
    std::vector<ZEV::FolderInformation> children;
    local.GetSubfolders(folder, children);
    for (const auto& child : children) {
      const std::string path = prefix + ZEV::WideToUTF8(child.GetFolderName());
      // The two properties are joined as selected, slash, toggle: "0/1" is a folder that is not
      // selected yet but is marked to be toggled.
      out[path] = ZEV::WideToUTF8(child.GetExtendedProperty(ZEV::FOLDER_SELECTED) + L"/" +
                                  child.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
      Collect(local, child, path + "/", out);
    }
  }

  ZEVTest::TempHome home_;
  boost::shared_ptr<ZEVTest::WorkspaceTestSession> workspace_;
  boost::shared_ptr<ZEV::IFileSynchronizationContext> context_;
  boost::shared_ptr<RecordingPopulatorCallback> callback_;
  std::unique_ptr<ZEV::InitalLWVFolderPopulator> populator_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
};

TEST_F(InitialPopulationTest, CompleteViewSeedsTheViewWithEveryFolderWaitingToBeSelected) {
  // The id is kept to nest a folder one level down, so that a view seeded with top-level folders
  // alone would fail the comparison.
  const std::string projects = MakeFolder("0", "Projects");
  MakeFolder(projects, "2013");
  MakeFolder("0", "Photos");
  // Without this starting point the same check after the run would prove nothing.
  ASSERT_FALSE(context_->GetLocalFolders()->IsLWVSetup());

  populator_->Start();
  populator_->Start();  // a second start of a running populator changes nothing
  EXPECT_EQ("complete", NextReport());
  // The report can be delivered before the worker has ended, so the end of the run is polled for.
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return !populator_->IsRunning(); }));
  EXPECT_EQ((std::map<std::string, std::string>{
                {"Photos", "0/1"}, {"Projects", "0/1"}, {"Projects/2013", "0/1"}}),
            ViewFolders());
  EXPECT_TRUE(context_->GetLocalFolders()->IsLWVSetup());
  EXPECT_EQ(1u, callback_->reports.size());
}

// The cases share one populator, server and view, so the second also shows that a populator can be
// started again after a failed run.
TEST_F(InitialPopulationTest, FailuresAreReportedAndLeaveTheViewUnseeded) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"empty workspace and empty workspace folder", [] {}, "error"},
      {"server error",
       [&] {
         // With a folder present the workspace is no longer empty, which rules out the cause of
         // the first case.
         MakeFolder("0", "Projects");
         server_->Faults().Add(
             ZEVRef::FaultInjector::Rule::Status("/workspace/completeView", 500, 100));
       },
       "connection error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    populator_->Start();
    EXPECT_EQ(c.report, NextReport());
    EXPECT_TRUE(ViewFolders().empty());
    EXPECT_FALSE(context_->GetLocalFolders()->IsLWVSetup());
    server_->Faults().Clear();
    // Waiting comes last because a start is ignored while a run is still going; the next case
    // would then wait for a report that never comes.
    EXPECT_TRUE(ZEVTest::WaitFor([&] { return !populator_->IsRunning(); }));
  }
}

TEST_F(InitialPopulationTest, StopDuringTheCallWaitsForItSeedsNothingAndARestartSeeds) {
  MakeFolder("0", "Projects");
  // The server holds the first complete-view request long enough to stop the run under it.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Delay("/workspace/completeView", 3000, 1));

  populator_->Start();
  // The delay applies to one request, so an empty fault description means that the request has
  // taken it. Stopping sooner could end the run before it had sent its call.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->Faults().Describe().empty(); }))
      << "the request reached the server";
  populator_->Stop();  // waits out the held request
  EXPECT_FALSE(populator_->IsRunning());
  // The worker posted its report before it ended, so it is waiting in the main loop already.
  loop_->RunPending();
  // A stopped run reports once, as a connection error and not as a setup error.
  EXPECT_EQ(std::vector<std::string>{"connection error"}, callback_->reports);
  EXPECT_TRUE(ViewFolders().empty());

  // The delay is used up, so this run is not held. NextReport counts from the report already
  // present and returns the second one.
  populator_->Start();
  EXPECT_EQ("complete", NextReport());
  EXPECT_EQ((std::map<std::string, std::string>{{"Projects", "0/1"}}), ViewFolders());
}

}  // namespace
