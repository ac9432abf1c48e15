// ctest-label: e2e
// The agent as a test harness drives it: signed in with stored credentials against the
// in-process reference server, asked through tarnwickctl for passes whose outcomes arrive in
// result files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent/AgentRuntimeFolder.h"
#include "e2e/support/ChildProcess.h"
#include "e2e/support/ScenarioServer.h"
#include "foundation/IKeychain.h"
#include "platform/configuration/XdgFolders.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

namespace fs = std::filesystem;
constexpr auto kWaitLimit = std::chrono::seconds(120);

int Tarnwickctl(const ZEVTest::TempHome& home, std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), ZEV_TARNWICKCTL_PROGRAM);
  ZEVE2E::ChildProcess ctl;
  ctl.Start(args, home.Sub("ctl.out"), home.Sub("ctl.err"));
  const int status = ctl.Wait(kWaitLimit + kWaitLimit);
  *out = ZEVTest::ReadFile(home.Sub("ctl.out"));
  return status;
}

TEST(AgentScriptedSync, PassesAskedForThroughTarnwickctlCarryFilesBothWays) {
  ZEVTest::TempHome home;
  ZEVE2E::ScenarioServer server;
  server.User().Upload("Docs/from-server.txt", "made on the server");

  // A user who signed in before: the server's address and the account in the settings, the
  // password in the secret store (beside the agent's databases), the workspace folder.
  fs::create_directories(home.Sub("Tarnwick"));
  const std::string settings = ZEV::XdgFolders::ConfigHomeBytes() + "/Tarnwick";
  fs::create_directories(settings);
  std::ofstream(settings + "/preferences.json")
      << "{\"WsServerBase\": \"" << server.BaseUrl() << "\", \"Username\": \""
      << ZEVE2E::ScenarioServer::kUser << "\"}\n";
  ::chmod((settings + "/preferences.json").c_str(), 0600);
  ASSERT_TRUE(ZEV::IKeychain::CreateDefault()->Store(
      ZEV::kKeychainServiceTarnwick, L"ann@example.com", L"ann-secret"));

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ZEVE2E::ChildProcess agent;
  agent.Start({ZEV_TARNWICK_PROGRAM}, home.Sub("agent.out"), home.Sub("agent.err"));
  const std::string socket = ZEV::AgentRuntimeFolder::SocketPath();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return fs::exists(socket) || !agent.Running(); }, kWaitLimit));
  ASSERT_TRUE(agent.Running()) << ZEVTest::ReadFile(home.Sub("agent.err"));

  std::string out;
  EXPECT_EQ(Tarnwickctl(home, {"workspace-path"}, &out), 0);
  const std::string workspace = out.substr(0, out.size() - 1);
  EXPECT_EQ(Tarnwickctl(home, {"test", "sync-now", "--request-id", "1", "--wait", "120"}, &out), 0)
      << out << ZEVTest::ReadFile(home.Sub("agent.err"));
  EXPECT_EQ(out, "pass\nsynchronization completed\n");
  EXPECT_EQ(ZEVTest::ReadFile(workspace + "/Docs/from-server.txt"), "made on the server");

  std::ofstream(workspace + "/Docs/from-agent.txt") << "made next to the agent";
  EXPECT_EQ(Tarnwickctl(home, {"test", "sync-now", "--request-id", "2", "--wait", "120"}, &out), 0)
      << out;
  EXPECT_EQ(server.User().Read("Docs/from-agent.txt"), "made next to the agent");
  EXPECT_EQ(Tarnwickctl(home, {"test", "is-paused", "--request-id", "3", "--wait", "30"}, &out), 1);
  EXPECT_EQ(out, "fail\nSync pause state\n");
  // Without a request id the request is number 0, and its report goes to that result file.
  EXPECT_EQ(Tarnwickctl(home, {"test", "is-paused", "--wait", "30"}, &out), 1);
  EXPECT_EQ(out, "fail\nSync pause state\n");

  EXPECT_EQ(Tarnwickctl(home, {"quit"}, &out), 0);
  EXPECT_EQ(agent.Wait(kWaitLimit), 0) << ZEVTest::ReadFile(home.Sub("agent.err"));
}

}  // namespace
