// ctest-label: component
// Items changing state reach the file manager's subscribers: the status cache's notifications,
// posted on the synchronisation thread, become "changed" lines for the item and each folder
// above it, never for the workspace folder, on every subscriber.

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <string>
#include <thread>
#include <vector>

#include "agent/AgentRuntimeFolder.h"
#include "agent/AgentSocketServer.h"
#include "agent/AgentTestSupport.h"
#include "agent/FileManagerRequest.h"
#include "agent/FileManagerService.h"
#include "agent/FileStateObserver.h"
#include "agent/RecordingController.h"
#include "agent/SocketLines.h"
#include "events/StatusCacheFixture.h"
#include "support/TempHome.h"

namespace {

// The status cache's real workspace and broadcaster, and the agent's socket with the file
// manager service and the observer wired as the program wires them.
class FileStatePushTest : public ZEVTest::StatusCacheFixture {
 protected:
  FileStatePushTest()
      : socketPath((ZEVTest::TestApplication(), ZEV::AgentRuntimeFolder::Prepare(),
                    ZEV::AgentRuntimeFolder::SocketPath())),
        service(controller),
        server(socketPath, [] {}),
        fileStates([this](const std::string& relative) { server.PostChanged(relative); }) {
    controller.root = Abs("");
    server.SetService(&service);
  }

  void SetUp() override { ASSERT_TRUE(server.Listen()); }

  // What the subscriber was sent up to the "refresh" that a hello asks for.
  std::vector<std::string> LinesUntilRefresh(QLocalSocket& subscriber) {
    std::vector<std::string> lines;
    while (lines.empty() || (lines.back() != "refresh" && lines.back() != "<closed>")) {
      lines.push_back(ZEVTest::NextLine(subscriber));
    }
    return lines;
  }

  std::string Changed(const std::string& relative) {
    return "changed " + ZEV::FileManagerRequest::Encode(Abs(relative)).toStdString();
  }

  ZEVTest::TempHome home;
  std::string socketPath;
  ZEVTest::RecordingController controller;
  ZEV::FileManagerService service;
  ZEV::AgentSocketServer server;
  ZEV::FileStateObserver fileStates;  // last, so gone first
};

TEST_F(FileStatePushTest, ATransferReachesEverySubscriberForTheItemAndItsFoldersNotTheRoot) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  WriteFile("Docs/a.txt", "a");
  WriteFile("top.txt", "top");
  RunAnalysis();

  QLocalSocket first, second, asker;
  for (QLocalSocket* client : {&first, &second}) {
    ASSERT_TRUE(ZEVTest::Connect(*client, socketPath));
    ASSERT_EQ(ZEVTest::Ask(*client, "subscribe"), "ok");
  }
  ASSERT_TRUE(ZEVTest::Connect(asker, socketPath));

  // The uploads run where a pass runs them; the pushes come later, on the agent's loop.
  std::thread pass([this] {
    Upload("Docs/a.txt", true);
    Upload("top.txt", true);
  });
  pass.join();
  ASSERT_EQ(ZEVTest::Ask(asker, "hello"), "ok");

  // Each notification of the file is followed by one of its folder (see the status cache):
  // transfer started, then ended.
  const std::vector<std::string> expected = {
      Changed("Docs/a.txt"), Changed("Docs"), Changed("Docs"),
      Changed("Docs/a.txt"), Changed("Docs"), Changed("Docs"),
      Changed("top.txt"),    Changed("top.txt"), "refresh"};
  for (QLocalSocket* client : {&first, &second}) {
    EXPECT_EQ(LinesUntilRefresh(*client), expected);
  }
}

}  // namespace
