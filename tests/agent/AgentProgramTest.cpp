// ctest-label: e2e
// The tarnwick program as a user starts it: one agent per user (a second start hands over and
// exits 0), a clean end on SIGTERM, and scripts/run bringing up the reference server and the
// agent and leaving no agent process when it ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "agent/AgentRuntimeFolder.h"
#include "agent/AgentSocketClient.h"
#include "agent/InstanceLock.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr auto kLimit = seconds(120);

// The value after "prefix" on a line of the file; "" while there is none.
std::string LineValue(const std::string& file, const std::string& prefix) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) {
      return line.substr(prefix.size());
    }
  }
  return std::string();
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Starts an agent (output in <name>.out and .err) and waits until it listens on its socket.
void StartAgent(const ZEVTest::TempHome& home, const std::string& name,
                ZEVE2E::ChildProcess& agent) {
  const std::string socket = ZEV::AgentRuntimeFolder::SocketPath();
  agent.Start({ZEV_TARNWICK_PROGRAM}, home.Sub(name + ".out"), home.Sub(name + ".err"));
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return fs::exists(socket) || !agent.Running(); }, kLimit));
  ASSERT_TRUE(agent.Running()) << ZEVTest::ReadFile(home.Sub(name + ".err"));
}

TEST(AgentProgram, ASecondStartHandsOverAndExitsWhileTheFirstRunsOnUntilTerminated) {
  ZEVTest::TempHome home;
  ZEVE2E::ChildProcess first;
  StartAgent(home, "first", first);
  ASSERT_FALSE(::testing::Test::HasFailure());

  ZEVE2E::ChildProcess second;
  second.Start({ZEV_TARNWICK_PROGRAM}, home.Sub("second.out"), home.Sub("second.err"));
  EXPECT_EQ(second.Wait(kLimit), 0) << ZEVTest::ReadFile(home.Sub("second.err"));
  EXPECT_TRUE(first.Running());

  ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
  EXPECT_EQ(first.Wait(kLimit), 0) << ZEVTest::ReadFile(home.Sub("first.err"));
  // No agent of this user is left: the lock is free.
  ZEV::InstanceLock lock(ZEV::AgentRuntimeFolder::LockFilePath());
  EXPECT_TRUE(lock.TryAcquire());
}

TEST(AgentProgram, TheRunScriptBringsUpServerAndAgentAndLeavesNoAgentWhenStopped) {
  ZEVTest::TempHome home;
  ::setenv("TARNWICK_RUN_NO_BUILD", "1", 1);
  ::setenv("TARNWICK_BUILD_DIR", ZEV_BUILD_DIR, 1);
  ZEVE2E::ChildProcess script;
  const std::string out = home.Sub("run.out");
  script.Start({"/bin/bash", ZEV_SOURCE_DIR "/scripts/run", "--throwaway"}, out,
               home.Sub("run.err"));
  ::unsetenv("TARNWICK_RUN_NO_BUILD");
  ::unsetenv("TARNWICK_BUILD_DIR");

  std::string agentPid;
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] { return !(agentPid = LineValue(out, "tarnwick-run: agent ")).empty() || !script.Running(); },
      kLimit))
      << ZEVTest::ReadFile(home.Sub("run.err"));
  ASSERT_FALSE(agentPid.empty()) << ZEVTest::ReadFile(home.Sub("run.err"));
  const std::string throwaway = LineValue(out, "tarnwick-run: home ");
  const std::string server = LineValue(out, "tarnwick-run: server ");
  EXPECT_NE(throwaway, home.Path()) << "the run has its own home";
  EXPECT_EQ(server.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_NE(ZEVTest::ReadFile(throwaway + "/.config/Tarnwick/preferences.json").find(server),
            std::string::npos);
  // The agent is up once its socket exists.
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] { return fs::exists(throwaway + "/.run/Tarnwick/agent.sock") || !script.Running(); },
      kLimit));
  ASSERT_TRUE(script.Running()) << ZEVTest::ReadFile(home.Sub("run.err"));

  ASSERT_EQ(::kill(script.Pid(), SIGTERM), 0);
  EXPECT_GE(script.Wait(kLimit), 0);
  const pid_t agent = static_cast<pid_t>(std::stol(agentPid));
  EXPECT_TRUE(ProcessGone(agent));
  EXPECT_FALSE(fs::exists(throwaway)) << "the throwaway home is removed";
}

// Runs tarnwickctl with the arguments; its exit status, output in *out.
int Ctl(const ZEVTest::TempHome& home, std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), ZEV_TARNWICKCTL_PROGRAM);
  ZEVE2E::ChildProcess ctl;
  ctl.Start(args, home.Sub("ctl.out"), home.Sub("ctl.err"));
  const int status = ctl.Wait(kLimit);
  if (out) {
    *out = ZEVTest::ReadFile(home.Sub("ctl.out"));
  }
  return status;
}

TEST(AgentProgram, TarnwickctlReopensAndQuitsAndSubscribersHearTheEnd) {
  ZEVTest::TempHome home;
  const std::string socket = ZEV::AgentRuntimeFolder::SocketPath();
  ZEVE2E::ChildProcess agent;
  StartAgent(home, "agent", agent);
  ASSERT_FALSE(::testing::Test::HasFailure());

  const int subscriber = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::connect(subscriber, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::write(subscriber, "subscribe\n", 10), 10);

  EXPECT_EQ(Ctl(home, {"reopen"}), 0);
  // The file-manager verbs are served: the workspace folder, and an item in it while signed
  // out (no server here) reads as outside.
  std::string out;
  EXPECT_EQ(Ctl(home, {"workspace-path"}, &out), 0);
  const std::string workspace =
      ZEV::WideToUTF8(ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec());
  EXPECT_EQ(out, workspace + "\n");
  EXPECT_EQ(Ctl(home, {"status", workspace + "/Docs"}, &out), 0);
  EXPECT_EQ(out, "0 0 0 0\n");
  EXPECT_EQ(Ctl(home, {"dance"}), 2);
  EXPECT_EQ(Ctl(home, {"status"}), 2);

  // The script commands. No pass runs here (no server), so a request that waits for the end
  // of one is not answered within its wait.
  EXPECT_EQ(Ctl(home, {"sync"}, &out), 0);
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Ctl(home, {"is-syncing"}, &out), 0);
  EXPECT_EQ(out, "0\n");
  EXPECT_EQ(Ctl(home, {"test", "pause", "--request-id", "6", "--wait", "20"}, &out), 0) << out;
  EXPECT_EQ(Ctl(home, {"test", "is-paused", "--request-id", "6", "--wait", "20"}, &out), 0);
  EXPECT_EQ(out.rfind("pass\n", 0), 0u) << out;
  EXPECT_EQ(Ctl(home, {"test", "notify", "--request-id", "5", "--wait", "1"}), 3);
  EXPECT_EQ(Ctl(home, {"test", "shutdown", "--request-id", "5", "--wait", "20"}, &out), 0);
  EXPECT_EQ(out, "pass\nShutdown seems to be in progress....\n");
  EXPECT_EQ(Ctl(home, {"test", "notify", "--request-id", "4x"}), 2);
  EXPECT_EQ(Ctl(home, {"test", "pause", "--request-id", "4294967296"}), 2);
  EXPECT_EQ(Ctl(home, {"test", "pause", "--request-id", "1", "--force-kill-sync"}), 2);
  // Without a request id the request is number 0.
  EXPECT_EQ(Ctl(home, {"test", "pause"}), 0);

  EXPECT_EQ(Ctl(home, {"quit"}), 0);
  EXPECT_EQ(agent.Wait(kLimit), 0) << ZEVTest::ReadFile(home.Sub("agent.err"));
  EXPECT_EQ(Ctl(home, {"sync"}), 4) << "no agent answers";

  // Everything the subscriber got, up to the agent's end.
  std::string heard;
  char buffer[256];
  for (ssize_t got; (got = ::read(subscriber, buffer, sizeof(buffer))) > 0;) {
    heard.append(buffer, static_cast<size_t>(got));
  }
  ::close(subscriber);
  EXPECT_EQ(heard, "ok\nrefresh\n");
}

// A new version started by an update waits for the agent that started it to end, instead of
// handing over to it, and then becomes the agent.
TEST(AgentProgram, ARelaunchedStartWaitsForTheRunningAgentThenTakesOver) {
  ZEVTest::TempHome home;
  ZEVE2E::ChildProcess first;
  StartAgent(home, "first", first);
  ASSERT_FALSE(::testing::Test::HasFailure());

  ZEVE2E::ChildProcess second;
  second.Start({ZEV_TARNWICK_PROGRAM, "--relaunch"}, home.Sub("second.out"),
               home.Sub("second.err"));
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] {
        return ZEVTest::ReadFile(home.Sub("second.err")).find("waiting for the running agent") !=
                   std::string::npos ||
               !second.Running();
      },
      kLimit));
  ASSERT_TRUE(second.Running()) << ZEVTest::ReadFile(home.Sub("second.err"));

  ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
  EXPECT_EQ(first.Wait(kLimit), 0) << ZEVTest::ReadFile(home.Sub("first.err"));
  EXPECT_TRUE(ZEV::AgentSocketClient::SendReopen(ZEV::AgentRuntimeFolder::SocketPath(), kLimit))
      << "the relaunched agent answers";
  EXPECT_TRUE(second.Running()) << ZEVTest::ReadFile(home.Sub("second.err"));

  ASSERT_EQ(::kill(second.Pid(), SIGTERM), 0);
  EXPECT_EQ(second.Wait(kLimit), 0) << ZEVTest::ReadFile(home.Sub("second.err"));
}

// The agent that started the new version may take long to stop. The new version waits for it
// however long that is (here past the half minute after which it once gave up), then becomes
// the agent.
TEST(AgentProgram, ARelaunchedStartOutwaitsASlowStopAndThenTakesOver) {
  ZEVTest::TempHome home;
  ZEV::AgentRuntimeFolder::Prepare();
  // The test holds the agent's lock, as an agent still stopping does.
  auto stopping = std::make_unique<ZEV::InstanceLock>(ZEV::AgentRuntimeFolder::LockFilePath());
  ASSERT_TRUE(stopping->TryAcquire());
  ZEVE2E::ChildProcess relaunched;
  const std::string err = home.Sub("relaunched.err");
  relaunched.Start({ZEV_TARNWICK_PROGRAM, "--relaunch"}, home.Sub("relaunched.out"), err);
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] {
        return ZEVTest::ReadFile(err).find("still waiting for the running agent to end (40 s)") !=
                   std::string::npos ||
               !relaunched.Running();
      },
      kLimit));
  ASSERT_TRUE(relaunched.Running()) << ZEVTest::ReadFile(err);

  stopping.reset();
  EXPECT_TRUE(ZEV::AgentSocketClient::SendReopen(ZEV::AgentRuntimeFolder::SocketPath(), kLimit))
      << "the relaunched agent answers";
  ASSERT_EQ(::kill(relaunched.Pid(), SIGTERM), 0);
  EXPECT_EQ(relaunched.Wait(kLimit), 0) << ZEVTest::ReadFile(err);
}

}  // namespace
