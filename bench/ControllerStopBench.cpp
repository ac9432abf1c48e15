// How long SynchronizationController::Stop takes, by the moment it is called.
//
// Every sample builds a fresh installation: a private temporary home, the
// in-process reference server with one account, a signed-in session and the
// real synchronisation context (local hierarchy, server mirror, folder and
// file delegates, resumable transfer strategy) under a controller on the
// steady clock. The controller is started, brought to the moment, and
// stopped; the time Stop takes to return is the sample. Moments:
//   - idle: the first pass is over and the thread waits for the next one;
//   - slow sign-in: the first pass waits for a sign-in whose answer comes
//     after 5 s;
//   - slow answer: a later pass waits for a workspace answer that comes after
//     5 s;
//   - upload / download: a pass is carrying a large file to or from the
//     server.
// A random pause (within the moment) comes before each Stop, so that the
// samples fall at different points of the work. At the end the program prints
// one table with the median and the longest Stop per moment.
//
// Everything stays below the temporary home and on 127.0.0.1.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchStatistics.h"
#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/IConfiguration.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "serverapi/ContextTestSession.h"
#include "serverapi/EndTestSession.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "serverapi/WorkspaceTestSession.h"
#include "session/SessionTestSupport.h"
#include "support/TempHome.h"
#include "synccontrol/ISynchronizationControllerSession.h"
#include "synccontrol/SynchronizationController.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace {

constexpr const char* kUser = "ada@example.com";
constexpr const char* kPassword = "correct horse";
constexpr std::size_t kLargeFileBytes = 96u << 20;
constexpr int kSlowAnswerMs = 5000;
constexpr auto kMomentLimit = std::chrono::seconds(120);

using Clock = std::chrono::steady_clock;

// The controller's view of the session: sign-in always succeeds at once.
class QuietControllerSession : public ZEV::ISynchronizationControllerSession {
 public:
  int RequestLoginWithWait(std::uint32_t, bool, std::int64_t) override { return 0; }
  std::int64_t CurrentTokenNumber() override { return 1; }
  void RestartSession() override {}
  void OnWorkspaceConfigurationError(ZEV::IConfiguration::Status) override {}
  void PhoneHome() override {}
};

// Marks the moments a sample waits for. Called on the synchronisation thread.
class MomentListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  void OnSynchronizationComplete() override { ++passesEnded; }
  void OnSynchronizationCancelled() override { ++passesEnded; }
  void OnSynchronizationAbort(const std::exception&) override { ++passesEnded; }
  void OnInternetConnectionFailure() override { ++passesEnded; }
  void OnInternetTimeoutException() override { ++passesEnded; }
  void BeforeUploadFile(FolderPtr, FilePtr, bool) override { ++transfers; }
  void BeforeDownloadFile(FolderPtr, FilePtr, bool) override { ++transfers; }

  std::atomic<int> passesEnded{0};
  std::atomic<int> transfers{0};
};

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + kMomentLimit;
  while (!condition()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PauseUpTo(int milliseconds) {
  static std::mt19937 random(20261214);
  std::uniform_int_distribution<int> pick(0, milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(pick(random)));
}

// One installation, built in order and taken down in reverse.
class Installation {
 public:
  Installation() {
    ZEVRef::RefServerOptions options;
    options.users = {{kUser, kPassword}};
    server_.reset(new ZEVRef::RefServer(options));
    server_->Start();
    previousLoop_ = ZEV::IMainLoop::Install(loop_);
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    session_ = ZEVTest::TestSession::Create(server_->BaseUrl(), ZEV::UTF8ToWide(kUser),
                                            ZEV::UTF8ToWide(kPassword));
    auto workspace = boost::make_shared<ZEVTest::WorkspaceTestSession>(session_);
    auto contextSession = boost::make_shared<ZEVTest::ContextTestSession>(workspace);
    contextSession->loggedIn_ = true;
    const boost::shared_ptr<ZEVTest::TestSession> login = session_;
    context_ = boost::make_shared<ZEV::ServerSynchronizationContext>(
        contextSession, [login](const std::wstring& serverDatabase,
                                const boost::shared_ptr<ZEV::ISynchronizationContextSession>&,
                                const boost::shared_ptr<ZEV::ILocalFileHierarchy>& local,
                                const boost::shared_ptr<ZEV::IFileHierarchy>& remote) {
          return boost::make_shared<ZEV::ResumableFileTransferStrategy>(
              serverDatabase, boost::make_shared<ZEV::WorkspaceTransferAPI>(login), local, remote);
        });
    controller_ = boost::make_shared<ZEV::SynchronizationController>(
        context_, boost::make_shared<QuietControllerSession>());
    controller_->AddStatusListener(listener_);
    // As the real session does: server calls see the controller's stop request.
    ZEV::SynchronizationController* controller = controller_.get();
    ZEVTest::TestSession* session = session_.get();
    session_->onStopCheck = [session, controller] {
      session->syncStopped = controller->SyncThreadShouldStop();
    };
  }

  ~Installation() {
    controller_->Stop();
    session_->onStopCheck = nullptr;
    controller_.reset();
    context_.reset();
    ZEVTest::EndTestSession(session_, *loop_);
    ZEV::IMainLoop::Install(previousLoop_);
    server_->Stop();
  }

  std::string WorkspaceFile(const std::string& name) const {
    return ZEV::WideToUTF8(ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec()) + "/" +
           name;
  }
  void AddServerFile(const std::string& name, const std::string& bytes) {
    ZEVRefTest::TestClient client(*server_);
    if (client.SignIn(kUser, kPassword).empty()) {
      throw std::runtime_error("the test client could not sign in");
    }
    ZEVRefTest::UploadNewFile(client, "0", name, bytes);
  }

  ZEVRef::RefServer& Server() { return *server_; }
  ZEV::SynchronizationController& Controller() { return *controller_; }
  MomentListener& Listener() { return *listener_; }

 private:
  ZEVTest::TempHome home_;
  ZEVTest::ScopedTestAppManager appManager_;
  std::unique_ptr<ZEVRef::RefServer> server_;
  boost::shared_ptr<ZEV::PlainMainLoop> loop_{new ZEV::PlainMainLoop};
  boost::shared_ptr<ZEV::IMainLoop> previousLoop_;
  boost::shared_ptr<ZEVTest::TestSession> session_;
  boost::shared_ptr<ZEV::ServerSynchronizationContext> context_;
  boost::shared_ptr<ZEV::SynchronizationController> controller_;
  boost::shared_ptr<MomentListener> listener_{new MomentListener};
};

std::map<std::string, std::vector<double>> g_stops;  // milliseconds per moment
std::vector<std::string> g_momentOrder;

// Builds an installation, lets `arrange` prepare it and `reach` bring the started controller
// to the moment, then times Stop.
void Sample(benchmark::State& state, const std::string& moment,
            const std::function<void(Installation&)>& arrange,
            const std::function<bool(Installation&)>& reach) {
  if (std::find(g_momentOrder.begin(), g_momentOrder.end(), moment) == g_momentOrder.end()) {
    g_momentOrder.push_back(moment);
  }
  for (auto _ : state) {
    Installation installation;
    arrange(installation);
    installation.Controller().Start();
    if (!reach(installation)) {
      state.SkipWithError("the moment was never reached");
      return;
    }
    const auto started = Clock::now();
    installation.Controller().Stop();
    const std::chrono::duration<double> took = Clock::now() - started;
    state.SetIterationTime(took.count());
    g_stops[moment].push_back(took.count() * 1000.0);
  }
}

void BM_StopIdle(benchmark::State& state) {
  Sample(
      state, "idle, waiting for the next pass", [](Installation&) {},
      [](Installation& i) {
        const bool reached = WaitUntil(
            [&] { return i.Listener().passesEnded > 0 && !i.Controller().IsSynchronizing(); });
        PauseUpTo(100);
        return reached;
      });
}

// A delay on the next GET the server is asked.
void DelayNextGet(Installation& i) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = ZEVRef::FaultInjector::Kind::kDelay;
  rule.method = "GET";
  rule.delayMs = kSlowAnswerMs;
  rule.count = 1;
  i.Server().Faults().Add(rule);
}

bool InsideTheDelay(Installation& i) {
  const bool reached = WaitUntil([&] { return i.Server().Faults().Describe().empty(); });
  PauseUpTo(kSlowAnswerMs / 2);
  return reached;
}

void BM_StopDuringSlowSignIn(benchmark::State& state) {
  // The first pass needs a token; the sign-in's answer is slow.
  Sample(state, "in a pass, waiting for a sign-in whose answer takes 5 s", DelayNextGet,
         InsideTheDelay);
}

void BM_StopDuringSlowAnswer(benchmark::State& state) {
  Sample(
      state, "in a pass, waiting for a workspace answer that takes 5 s", [](Installation&) {},
      [](Installation& i) {
        // Signed in by the first pass; the next pass's first GET is slow.
        if (!WaitUntil([&] {
              return i.Listener().passesEnded > 0 && !i.Controller().IsSynchronizing();
            })) {
          return false;
        }
        DelayNextGet(i);
        i.Controller().SynchronizeNow(true);
        return InsideTheDelay(i);
      });
}

void BM_StopDuringUpload(benchmark::State& state) {
  Sample(
      state, "in a pass, uploading a large file",
      [](Installation& i) {
        std::ofstream(i.WorkspaceFile("large.bin"), std::ios::binary)
            << std::string(kLargeFileBytes, 'u');
      },
      [](Installation& i) {
        const bool reached = WaitUntil([&] { return i.Listener().transfers > 0; });
        PauseUpTo(300);
        return reached;
      });
}

void BM_StopDuringDownload(benchmark::State& state) {
  Sample(
      state, "in a pass, downloading a large file",
      [](Installation& i) { i.AddServerFile("large.bin", std::string(kLargeFileBytes, 'd')); },
      [](Installation& i) {
        const bool reached = WaitUntil([&] { return i.Listener().transfers > 0; });
        PauseUpTo(300);
        return reached;
      });
}

constexpr int kSamples = 15;

BENCHMARK(BM_StopIdle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kSamples)
    ->UseManualTime();
BENCHMARK(BM_StopDuringSlowSignIn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kSamples)
    ->UseManualTime();
BENCHMARK(BM_StopDuringSlowAnswer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kSamples)
    ->UseManualTime();
BENCHMARK(BM_StopDuringUpload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kSamples)
    ->UseManualTime();
BENCHMARK(BM_StopDuringDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kSamples)
    ->UseManualTime();

void PrintTable() {
  std::printf("\n| moment of Stop | samples | median ms | longest ms |\n|---|---|---|---|\n");
  for (const std::string& moment : g_momentOrder) {
    const std::vector<double>& stops = g_stops[moment];
    if (stops.empty()) {
      continue;
    }
    std::printf("| %s | %zu | %.1f | %.1f |\n", moment.c_str(), stops.size(),
                ZEVBench::Percentile(stops, 0.5), ZEVBench::Percentile(stops, 1.0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Secrets go to the owner-only file in the temporary home, never to a desktop keyring.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ZEVTest::TempHome home;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
