// ctest-label: unit
// The answers of the socket service's verbs, from a controller that records what it is asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/FileManagerService.h"
#include "agent/RecordingController.h"

namespace {

using ZEV::FileManagerRequest;

using ZEVTest::kRoot;
using ZEVTest::RecordingController;

struct AnswerRow {
  std::string line;
  std::string answer;
  // The controller calls expected, in order. An empty list does not mean that the controller was
  // left alone: reading the sign-in state, the workspace folder, the pause state or the home link
  // is not recorded.
  std::vector<std::string> asked;
};

// Runs every row through one service on the caller's controller, so a test can change the
// controller's fields between two calls. A line that does not parse ends this function at once,
// but not the test that called it.
void Check(RecordingController& controller, const std::vector<AnswerRow>& rows) {
  ZEV::FileManagerService service(controller);
  for (const AnswerRow& row : rows) {
    // Without this, the calls of earlier rows would still be in the list when this row is
    // compared.
    controller.asked.clear();
    const FileManagerRequest request = FileManagerRequest::Parse(QByteArray::fromStdString(row.line));
    ASSERT_TRUE(request.IsValid()) << row.line << ": " << request.error;
    EXPECT_EQ(service.Answer(request).toStdString(), row.answer) << row.line;
    EXPECT_EQ(controller.asked, row.asked) << row.line;
  }
}

TEST(FileManagerService, PathVerbsAnswerOnlyForItemsBelowTheWorkspaceFolder) {
  RecordingController controller;
  // The controller's fixed status {2, 1, 3} becomes "ok 1 2 1 3", with a leading 1 that is 0 when
  // there is no status to give. Paths are normalised before they are compared and passed on, so
  // "/a/../b" is asked for as "/b". The folder name must match as a whole and in case:
  // "Tarnwick2/x" and "tarnwick/Docs" are outside. The "broken" rows show that an exception from
  // the controller turns into the zero answer, after the call was recorded.
  Check(controller, {
      {"item-status " + kRoot + "/Docs/a.txt", "ok 1 2 1 3", {"status " + kRoot + "/Docs/a.txt"}},
      {"item-status " + kRoot, "ok 0 0 0 0", {}},
      {"item-status " + kRoot + "/", "ok 0 0 0 0", {}},
      {"item-status /home/u/tarnwick/Docs", "ok 0 0 0 0", {}},
      {"item-status " + kRoot + "/a/../b", "ok 1 2 1 3", {"status " + kRoot + "/b"}},
      {"item-status " + kRoot + "2/x", "ok 0 0 0 0", {}},
      {"item-status /mnt/x" + kRoot + "/a", "ok 0 0 0 0", {}},
      {"item-status " + kRoot + "/broken", "ok 0 0 0 0", {"status " + kRoot + "/broken"}},
      {"sync-state " + kRoot + "/Docs/a%20b.txt", "ok 2", {"state Docs/a b.txt"}},
      {"sync-state " + kRoot + "/broken", "ok 0", {"state broken"}},
      {"sync-state /elsewhere/a", "ok 0", {}},
      {"share " + kRoot + "/Docs 0", "ok", {"share " + kRoot + "/Docs"}},
      {"share " + kRoot + "/Docs/./ 1", "ok", {"manage " + kRoot + "/Docs"}},
      {"share " + kRoot + " 1", "ok", {}},
      {"share /HOME/U/TARNWICK/Docs 1", "ok", {}},
      {"share " + kRoot + "/Docs yes", "error bad-arguments", {}},
  });
  // The same line that had a status above now gets zeros, and the controller is not asked for one.
  controller.signedIn = false;
  Check(controller, {{"item-status " + kRoot + "/Docs/a.txt", "ok 0 0 0 0", {}}});
}

TEST(FileManagerService, PlainVerbsActAndAnswer) {
  ZEVTest::TestApplication();
  RecordingController controller;
  Check(controller, {
      {"workspace-path", "ok /home/u/Tarnwick", {}},
      {"pause-title", "ok Pause%20Sync", {}},
      {"toggle-pause", "ok", {"toggle"}},
      {"sync-now", "ok", {"sync"}},
      {"show-workspace", "ok", {"show"}},
      {"hello", "ok", {"raise"}},
      {"open-home", "ok", {"open https://www.tarnwick.example/home"}},
  });
  controller.paused = true;
  Check(controller, {{"pause-title", "ok Resume%20Sync", {}}});
  // Only web links are opened: the link comes from the server.
  for (const std::string link : {"file:///etc/passwd", "javascript:alert(1)", "", "http://",
                                 "/usr/bin/xterm"}) {
    controller.homeLink = link;
    Check(controller, {{"open-home", "error no-web-link", {}}});
  }
  // The scheme is accepted in any case, and the link that is opened is the normalised one, with
  // "http" in lower case.
  controller.homeLink = "HTTP://www.tarnwick.example/";
  Check(controller, {{"open-home", "ok", {"open http://www.tarnwick.example/"}}});
}

}  // namespace
