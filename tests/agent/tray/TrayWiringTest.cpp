// ctest-label: component
// The status item as the running agent drives it: a pass's events reach the UI controller's own
// tray listener on a synchronisation thread, its status area reaches the delegate on the main
// loop, and the icon shows what the controller's queries answer.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "agent/syncstate/TrayFixture.h"
#include "agent/tray/StatusItem.h"
#include "support/LogLines.h"

namespace {

using ZEVTest::FilePtr;
using ZEVTest::FolderPtr;

class ObservedController : public ZEV::UIController {
 public:
  explicit ObservedController(Parts parts) : UIController(std::move(parts)) {}
  boost::shared_ptr<ZEV::SystemTraySynchronizationListener> Tray() { return mTrayListener; }
};

class TrayWiringTest : public ZEVTest::TrayFixture {
 protected:
  TrayWiringTest() {
    ZEVTest::TestApplication();
    parts_.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
    const ZEV::UIController::Parts parts = parts_;
    ZEV::UIControllerCommon::CreateControllerCommon(
        [parts] { return boost::make_shared<ObservedController>(parts); });
    controller_ = boost::dynamic_pointer_cast<ObservedController>(ZEV::UIController::Instance());
    broadcaster_.AddStatusListener(controller_->Tray());
  }
  ~TrayWiringTest() override { broadcaster_.RemoveStatusListener(controller_->Tray()); }

  // A pass's events, then what they posted to the main thread.
  void Pass(const ZEVTest::Events& events) {
    OnSyncThread(events);
    loop_->RunPending();
  }

  ZEV::UIController::Parts parts_;
  boost::shared_ptr<ObservedController> controller_;
};

TEST_F(TrayWiringTest, TheIconFollowsThePassesThroughTheStatusArea) {
  MakeFolder("Docs");
  WriteFile("Docs/a.txt", "a");
  Analyse();
  const FolderPtr docs = Folder("Docs");
  const FilePtr a = File("Docs/a.txt");

  ZEVTest::LogLines log;
  ZEV::Bootstrapper bootstrapper(parts_);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, parts_.alerts);
  // Offscreen there is no tray host: the agent goes on, with one warning.
  EXPECT_EQ(log.Containing("No system tray").size(), 1u);
  ZEV::StatusItem& item = delegate.GetStatusItem();
  delegate.OnSignInStatusChange(ZEV::UIController::kSignedIn);
  EXPECT_TRUE(delegate.IsLoggedIn());
  EXPECT_EQ(item.State(), 2);

  struct Row {
    const char* name;
    ZEVTest::Events events;
    int state;
    int kind;
    const char* tooltip;
    bool animating;
  };
  const Row rows[] = {
      {"a pass working",
       [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.OnSynchronizationConnectedToServer();
         hub.BeforeDownloadFile(docs, a, false);
       },
       3, 6, "Tarnwick - Syncing folders", true},
      {"its end",
       [&](auto& hub) {
         hub.AfterDownloadFile(docs, a, false);
         hub.OnSynchronizationComplete();
       },
       2, 4, "Tarnwick - All folders are synchronized", false},
      {"a pass that loses the network", [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.OnInternetConnectionFailure();
       },
       5, 2, "Tarnwick - Disconnected", false},
      {"the next pass before it reaches the server",
       [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.BeforeDownloadFile(docs, a, false);
       },
       3, 6, "Tarnwick - Connecting to the Internet", true},
      {"its end", [&](auto& hub) { hub.OnSynchronizationComplete(); },
       2, 4, "Tarnwick - All folders are synchronized", false},
      {"another pass that loses the network", [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.OnInternetConnectionFailure();
       },
       5, 2, "Tarnwick - Disconnected", false},
      // The timer starts a pass that finds nothing to do: it never counts as syncing, yet
      // its end shows that the network is back.
      {"a quiet timer pass starting", [&](auto& hub) { hub.OnSynchronizationStart(false); },
       5, 2, "Tarnwick - Disconnected", false},
      {"its end with nothing done", [&](auto& hub) { hub.OnSynchronizationComplete(); },
       2, 4, "Tarnwick - All folders are synchronized", false},
      {"a pass working again",
       [&](auto& hub) {
         hub.OnSynchronizationStart(false);
         hub.OnSynchronizationConnectedToServer();
         hub.BeforeDownloadFile(docs, a, false);
       },
       3, 6, "Tarnwick - Syncing folders", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pass(row.events);
    EXPECT_EQ(item.State(), row.state);
    EXPECT_EQ(item.ShownImageKind(), row.kind);
    EXPECT_EQ(item.ToolTip().toStdString(), row.tooltip);
    EXPECT_EQ(item.IsAnimating(), row.animating);
  }

  // Signing out during that pass stops the animation at once.
  delegate.OnSignInStatusChange(ZEV::UIController::kSignedOut);
  EXPECT_FALSE(item.IsAnimating());
  EXPECT_EQ(item.ShownImageKind(), 1);
  EXPECT_EQ(item.ToolTip().toStdString(), "Tarnwick - Logged out");
}

}  // namespace
