// ctest-label: component
// The agent's socket as clients meet it: real connections in the temporary home, answers in
// request order, a too-long line closing the connection and a client that never reads being
// dropped without holding up the others.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agent/AgentRuntimeFolder.h"
#include "agent/AgentSocketServer.h"
#include "agent/AgentTestSupport.h"
#include "agent/FileManagerRequest.h"
#include "agent/FileManagerService.h"
#include "agent/RecordingController.h"
#include "agent/ShareRequest.h"
#include "agent/SocketLines.h"
#include "support/TempHome.h"

namespace {

using ZEVTest::NextLine;
using ZEVTest::Pump;

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// The agent's side on the test's event loop, listening at its usual place in the temporary
// home.
class AgentSocketTest : public ::testing::Test {
 protected:
  AgentSocketTest()
      : path((ZEVTest::TestApplication(), ZEV::AgentRuntimeFolder::Prepare(),
              ZEV::AgentRuntimeFolder::SocketPath())),
        server(std::make_unique<ZEV::AgentSocketServer>(path, [this] { ++reopened; })) {}

  void SetUp() override { ASSERT_TRUE(server->Listen()); }

  bool Connect(QLocalSocket& client) { return ZEVTest::Connect(client, path); }

  ZEVTest::TempHome home;
  std::string path;
  int reopened = 0;
  std::unique_ptr<ZEV::AgentSocketServer> server;
};

TEST_F(AgentSocketTest, AnswersEveryLineInOrder) {
  const std::vector<std::pair<QByteArray, std::string>> rows = {
      {"reopen", "ok"},
      {"dance", "error unknown-verb"},
      {"reopen now", "error bad-arguments"},
      {"item-status /a%zz", "error bad-encoding"},
      {QByteArray("item-status /a\0b", 16), "error nul"},
      {"item-status /a%FF", "error not-utf8"},
      {"item-status a", "error relative-path"},
      {"reopen", "ok"},
  };
  QLocalSocket client;
  ASSERT_TRUE(Connect(client));
  // All at once: the agent splits them into lines itself.
  QByteArray all;
  for (const auto& row : rows) {
    all += row.first + '\n';
  }
  client.write(all);
  for (const auto& row : rows) {
    EXPECT_EQ(NextLine(client), row.second) << row.first.toStdString();
  }
  EXPECT_EQ(reopened, 2);
}

TEST_F(AgentSocketTest, ATooLongLineIsAnsweredAndClosed) {
  for (const bool withNewline : {true, false}) {
    QLocalSocket client;
    ASSERT_TRUE(Connect(client));
    QByteArray line = "item-status /" + QByteArray(ZEV::FileManagerRequest::kMaxLineBytes, 'a');
    client.write(withNewline ? line + '\n' : line);
    EXPECT_EQ(NextLine(client), "error line-too-long") << withNewline;
    EXPECT_TRUE(Pump([&] { return client.state() == QLocalSocket::UnconnectedState; }));
  }
}

TEST_F(AgentSocketTest, AClientThatNeverReadsIsDroppedWhileOthersAreAnswered) {
  // A plain socket that never reads: the agent's lines for it pile up until it gives up on
  // it. Either it keeps asking, or it subscribed and the pushes pile up.
  for (const bool subscriber : {false, true}) {
    const int flooder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(flooder, 0);
    sockaddr_un address = AddressOf(path);
    ASSERT_EQ(::connect(flooder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    QLocalSocket reader;
    ASSERT_TRUE(Connect(reader));
    QByteArray requests = "subscribe\n";
    for (int i = 0; !subscriber && i < 1000; ++i) {
      requests += "dance\n";
    }
    bool dropped = false;
    int answered = 0;
    EXPECT_TRUE(Pump([&] {
      const ssize_t sent = ::send(flooder, requests.constData(), requests.size(), MSG_NOSIGNAL);
      dropped = sent < 0 && (errno == EPIPE || errno == ECONNRESET);
      for (int i = 0; subscriber && i < 10000; ++i) {
        server->PushRefresh();
      }
      // The other client keeps getting its answers meanwhile.
      reader.write("reopen\n");
      if (reader.waitForReadyRead(0) || reader.canReadLine()) {
        while (reader.canReadLine()) {
          answered += reader.readLine() == "ok\n" ? 1 : 0;
        }
      }
      return dropped && answered > 0;
    })) << subscriber;
    EXPECT_TRUE(dropped) << subscriber;
    EXPECT_GT(answered, 0) << subscriber;
    ::close(flooder);
  }
}

TEST_F(AgentSocketTest, ALiveAgentsSocketIsKeptAndALeftoverOneReplaced) {
  // A second agent must not take over the socket of one that still listens.
  ZEV::AgentSocketServer second(path, [] {});
  EXPECT_FALSE(second.Listen());
  QLocalSocket client;
  ASSERT_TRUE(Connect(client));
  client.write("reopen\n");
  EXPECT_EQ(NextLine(client), "ok");
  EXPECT_EQ(reopened, 1);

  // What a killed agent leaves: the socket file with nobody listening.
  server.reset();
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = AddressOf(path);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(dead);
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_TRUE(second.Listen());
  QLocalSocket again;
  ASSERT_TRUE(Connect(again));
  again.write("reopen\n");
  EXPECT_EQ(NextLine(again), "ok");
}

// Connects as the given user (from a child process) and reports whether an answer came.
enum class Outcome { kAnswered, kRefused, kChildFailed };

Outcome ConnectAs(uid_t uid, const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(3);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = AddressOf(path);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::write(fd, "reopen\n", 7) != 7) {
      ::_exit(3);
    }
    char answer[8] = {};
    const ssize_t got = ::read(fd, answer, sizeof(answer));
    ::_exit(got > 0 ? 0 : 1);
  }
  int status = 0;
  pid_t done = 0;
  // The agent's side answers on this thread's event loop while the child waits.
  ZEVTest::WaitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    done = ::waitpid(child, &status, WNOHANG);
    return done != 0;
  });
  if (done != child || !WIFEXITED(status)) {
    return Outcome::kChildFailed;
  }
  switch (WEXITSTATUS(status)) {
    case 0: return Outcome::kAnswered;
    case 1: return Outcome::kRefused;
    default: return Outcome::kChildFailed;
  }
}

TEST_F(AgentSocketTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "switching a child to another user needs root";
  }
  // Open the way to the socket so that only the peer check stands between the other user
  // and the agent.
  for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
    ::chmod(p.c_str(), p == std::filesystem::path(path) ? 0666 : 0711);
    if (p == std::filesystem::path(home.Path())) {
      break;
    }
  }
  const uid_t nobody = 65534;
  EXPECT_EQ(ConnectAs(nobody, path), Outcome::kRefused);
  EXPECT_EQ(reopened, 0);
  EXPECT_EQ(ConnectAs(::geteuid(), path), Outcome::kAnswered);
  EXPECT_EQ(reopened, 1);
}

// Raw connections held open, as a flood of clients holds them.
class HeldClients {
 public:
  ~HeldClients() { CloseAll(); }
  // False once the process can open no more descriptors; fails the test for other errors.
  bool Open(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      EXPECT_TRUE(errno == EMFILE || errno == ENFILE) << std::strerror(errno);
      return false;
    }
    sockaddr_un address = AddressOf(path);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
        << std::strerror(errno);
    fds_.push_back(fd);
    return true;
  }
  int Last() const { return fds_.back(); }
  std::size_t Count() const { return fds_.size(); }
  void CloseAll() {
    for (const int fd : fds_) {
      ::close(fd);
    }
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

// The line the agent sent on a raw connection, or "<closed>" once it closed without one.
std::string RawLine(int fd) {
  std::string line;
  char c = 0;
  ZEVTest::Pump([&] {
    for (;;) {
      const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
      if (n == 1 && c != '\n') {
        line.push_back(c);
        continue;
      }
      if (n == 1 || n == 0) {
        if (n == 0 && line.empty()) {
          line = "<closed>";
        }
        return true;
      }
      return false;
    }
  });
  return line;
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Clients past the bound are told so and let go, so that a flood of connections cannot use up
// the agent's descriptors; a place that frees up is taken by the next client.
TEST_F(AgentSocketTest, ClientsPastTheBoundAreTurnedAwayPolitely) {
  std::vector<std::unique_ptr<QLocalSocket>> held;
  for (int i = 0; i < ZEV::AgentSocketServer::kMaxClients; ++i) {
    held.push_back(std::make_unique<QLocalSocket>());
    ASSERT_TRUE(Connect(*held.back()));
    ASSERT_EQ(ZEVTest::Ask(*held.back(), "reopen"), "ok") << i;
  }
  HeldClients extra;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(extra.Open(path));
    EXPECT_EQ(RawLine(extra.Last()), "error busy") << i;
    EXPECT_EQ(RawLine(extra.Last()), "<closed>") << i;
  }
  EXPECT_EQ(ZEVTest::Ask(*held.front(), "reopen"), "ok") << "the clients within the bound stay";

  held.back()->disconnectFromServer();
  held.pop_back();
  // The freed place counts once the agent has seen the client go.
  EXPECT_TRUE(Pump([&] {
    QLocalSocket next;
    return Connect(next) && ZEVTest::Ask(next, "reopen") == "ok";
  }));
}

// Running out of descriptors makes accepting fail for a moment; the socket must not go for
// good with it: once descriptors are free again, clients reach the agent again.
TEST_F(AgentSocketTest, TheSocketOutlivesARunOutOfDescriptors) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  {
    HeldClients flood;
    rlimit tight = original;
    tight.rlim_cur = OpenDescriptors() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    while (flood.Open(path)) {
    }
    // The agent meets the queued connections with no descriptor left to take them, and its
    // listener gives up.
    EXPECT_TRUE(ZEVTest::WaitFor(
        [&] {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
          return !std::filesystem::exists(path);
        },
        std::chrono::seconds(5)));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_GT(flood.Count(), 0u);
  }
  EXPECT_TRUE(Pump([&] {
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(path));
    return client.waitForConnected(100) && ZEVTest::Ask(client, "reopen") == "ok";
  })) << "no agent answers on " << path;
  QLocalSocket client;
  ASSERT_TRUE(Connect(client));
  EXPECT_EQ(ZEVTest::Ask(client, "reopen"), "ok");
}

TEST_F(AgentSocketTest, SubscribersHearOfAChangedItemAndItsFoldersInOrder) {
  ZEVTest::RecordingController controller;
  ZEV::FileManagerService service(controller);
  server->SetService(&service);
  QLocalSocket first, second, asker;
  for (QLocalSocket* client : {&first, &second}) {
    ASSERT_TRUE(Connect(*client));
    client->write("subscribe\n");
    ASSERT_EQ(NextLine(*client), "ok");
  }
  ASSERT_TRUE(Connect(asker));

  // Posted from another thread, as the synchronisation side does; it returns at once.
  std::thread poster([this] { server->PostChanged("Docs/a b.txt"); });
  poster.join();
  for (QLocalSocket* client : {&first, &second}) {
    EXPECT_EQ(NextLine(*client), "changed /home/u/Tarnwick/Docs/a%20b.txt");
    EXPECT_EQ(NextLine(*client), "changed /home/u/Tarnwick/Docs");
  }
  asker.write("hello\n");
  EXPECT_EQ(NextLine(asker), "ok");
  for (QLocalSocket* client : {&first, &second}) {
    // The workspace folder itself was not pushed: the next line is the refresh after hello.
    EXPECT_EQ(NextLine(*client), "refresh");
  }
  // A client that did not subscribe only gets its answers.
  asker.write("workspace-path\n");
  EXPECT_EQ(NextLine(asker), "ok /home/u/Tarnwick");
}

TEST_F(AgentSocketTest, ShareWhilePausedIsAnsweredAtOnceAndAsksInTheAgent) {
  for (const bool yes : {false, true}) {
    ZEVTest::RecordingController controller;
    ZEVTest::RecordingAlerts alerts;
    bool paused = true;
    std::vector<std::string> shown;
    ZEV::ShareRequest share({&alerts, [&] { return paused; }, [&] { paused = false; },
                             [&](const std::string& path, bool manage) {
                               shown.push_back((manage ? "manage " : "share ") + path);
                             }});
    controller.onShare = [&](const std::string& path, bool manage) { share.Start(path, manage); };
    ZEV::FileManagerService service(controller);
    server->SetService(&service);

    QLocalSocket client;
    ASSERT_TRUE(Connect(client));
    // While the question is on screen the client already holds its answer.
    std::string answerDuringQuestion;
    alerts.resumeToShareAnswer = yes;
    alerts.onResumeToShare = [&] {
      if (client.canReadLine() || client.waitForReadyRead(20000)) {
        answerDuringQuestion = client.readLine().chopped(1).toStdString();
      }
    };
    client.write("share /home/u/Tarnwick/Docs 1\n");
    ASSERT_TRUE(Pump([&] { return !alerts.shown.empty(); })) << yes;
    EXPECT_EQ(answerDuringQuestion, "ok") << yes;
    EXPECT_EQ(paused, !yes);
    EXPECT_EQ(shown, yes ? std::vector<std::string>{"manage /home/u/Tarnwick/Docs"}
                         : std::vector<std::string>{});
    server->SetService(nullptr);
  }
}

}  // namespace
