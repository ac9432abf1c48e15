// ctest-label: component
// The workspace folder's own icon, as the launch sets it: the image the build ships beside the
// programs becomes the folder's custom icon in the file manager's metadata (GVfs, on a session
// bus of the test's own), and a folder that cannot get it is reported in the log.

#include <gtest/gtest.h>

// Qt's "signals" keyword is a field name in GIO's headers; in a unity build Qt comes first.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QImage>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/SyncAppManager.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/FolderIcon.h"
#include "support/LogLines.h"

namespace {

namespace fs = std::filesystem;

// Where the system's session services are described, GVfs's among them.
constexpr const char* kServices = "/usr/share/dbus-1/services";

// A session bus that starts the system's GVfs services on demand. They inherit this program's
// temporary XDG folders, so the metadata they keep stays in the test's home.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_add_service_dir(bus_, kServices);
    g_test_dbus_up(bus_);
  }
  // Stopped and kept: letting it go waits half a minute for GIO's own connection to end.
  ~PrivateSessionBus() { g_test_dbus_stop(bus_); }

 private:
  GTestDBus* bus_;
};

std::string CustomIcon(const std::string& folder) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(folder.c_str()),
                                                         &g_object_unref);
  GFileInfo* info = g_file_query_info(file.get(), "metadata::custom-icon",
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (info == nullptr) {
    return std::string();
  }
  const char* value = g_file_info_get_attribute_string(info, "metadata::custom-icon");
  const std::string icon = value != nullptr ? value : "";
  g_object_unref(info);
  return icon;
}

class FolderIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZEVTest::TestApplication();
    const boost::shared_ptr<ZEV::IConfiguration> raw = ZEV::IConfiguration::RawFactory();
    fs::create_directories(ZEV::WideToUTF8(raw->GetWorkspaceAdminFolderspec()));
    fs::create_directories(ZEV::WideToUTF8(raw->GetWorkspaceUserFolderspec()));
    manager_ = ZEV::SyncAppManager::CreateAppManager();
  }

  void SetUp() override {
    workspace_ = ZEV::WideToUTF8(ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec());
    alerts_ = boost::make_shared<ZEVTest::RecordingAlerts>();
    ZEV::UIController::Parts parts;
    parts.alerts = alerts_;
    bootstrapper_ = std::make_unique<ZEV::Bootstrapper>(parts);
    delegate_ = std::make_unique<ZEV::ZEVLinuxAppDelegate>(*bootstrapper_, alerts_);
  }

  static boost::shared_ptr<ZEV::SyncAppManager> manager_;
  std::string workspace_;
  boost::shared_ptr<ZEVTest::RecordingAlerts> alerts_;
  std::unique_ptr<ZEV::Bootstrapper> bootstrapper_;
  std::unique_ptr<ZEV::ZEVLinuxAppDelegate> delegate_;
};

boost::shared_ptr<ZEV::SyncAppManager> FolderIconTest::manager_;

TEST_F(FolderIconTest, TheWorkspaceFolderGetsTheImageShippedBesideThePrograms) {
  std::unique_ptr<gchar, decltype(&g_free)> daemon(g_find_program_in_path("dbus-daemon"),
                                                   &g_free);
  if (!daemon || !fs::exists(std::string(kServices) + "/org.gtk.vfs.Metadata.service")) {
    GTEST_SKIP() << "no session bus or no GVfs metadata service (Debian packages dbus, gvfs)";
  }
  PrivateSessionBus bus;
  ASSERT_TRUE(ZEV::FolderIcon::KeepsMetadata(workspace_));

  delegate_->setIconForZEVFolder();

  const fs::path built = ZEV_BUILD_DIR "/share/tarnwick/folder.png";
  ASSERT_TRUE(fs::exists(built)) << "the build ships the image";
  const std::string shipped = fs::canonical(built).string();
  EXPECT_EQ("file://" + shipped, CustomIcon(workspace_));
  const QImage image(QString::fromStdString(shipped));
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 128) << "large enough for the file manager's biggest view";
  EXPECT_EQ(image.width(), image.height());
  EXPECT_TRUE(image.hasAlphaChannel());
}

TEST_F(FolderIconTest, AFolderThatCannotGetItIsReported) {
  fs::remove_all(workspace_);
  ZEVTest::LogLines log;

  delegate_->setIconForZEVFolder();

  bool warned = false;
  for (const std::string& line : log.Containing("Folder icon not set")) {
    warned = warned || line.find(" Warn") != std::string::npos;
  }
  EXPECT_TRUE(warned) << "a failure is a warning, not a detail";
  fs::create_directories(workspace_);
}

}  // namespace
