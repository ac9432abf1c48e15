// The tray's images: every one of the 34 loads from the program's resources at its size, and a
// status kind is served in double resolution exactly on a screen of pixel ratio 2.0. The ratio
// comes from the environment (QT_SCALE_FACTOR), so ctest runs this program at 1, 2 and 3.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "agent/AgentTestSupport.h"
#include "agent/tray/LinuxIconUtils.h"

namespace {

using ZEV::LinuxIconUtils;

// Walks the kinds by number and holds three mappings against each other: kind to file name, kind
// to resource path, and kind to the kind served on the current screen. The expected sizes are read
// off the file names, so the names pinned in the second test also back the size check in the
// first. The last test picks its row by the primary screen's ratio, so one run covers one row of
// its table.
TEST(LinuxIconUtils, AllImagesLoadAtTheirSizes) {
  ZEVTest::TestApplication();
  for (int kind = 0; kind < LinuxIconUtils::kKindCount; ++kind) {
    SCOPED_TRACE(kind);
    const QString name = LinuxIconUtils::ImageName(kind);
    const QImage image(LinuxIconUtils::ResourcePath(kind));
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const QSize expected = name.contains(QStringLiteral("512x512")) ? QSize(512, 512)
                           : name.contains(QStringLiteral("@2x"))   ? QSize(32, 44)
                                                                    : QSize(16, 22);
    EXPECT_EQ(image.size(), expected) << name.toStdString();
    EXPECT_FALSE(LinuxIconUtils::sharedIconUtils().iconForKind(kind).isNull());
  }
  // Kinds run from 0 to 33, so 34 and -1 are the nearest numbers outside; both must give an empty
  // result.
  EXPECT_TRUE(LinuxIconUtils::ImageName(34).isEmpty());
  EXPECT_TRUE(LinuxIconUtils::sharedIconUtils().iconForKind(-1).isNull());
}

TEST(LinuxIconUtils, NamesFollowTheKinds) {
  struct Case {
    int kind;
    const char* name;
  };
  // An image and its double lie 20 apart: 0 and 20, 4 and 24, 13 and 33.
  const Case cases[] = {
      {0, "ZEV_folder_16x22.png"},
      {4, "ZEV_systray_16x22_Synced.png"},
      {6, "ZEV_systray_16x22_syncing_A.png"},
      {13, "ZEV_systray_16x22_syncing_H.png"},
      {14, "Mac_folder-shared_512x512.png"},
      {19, "Mac_folder-overlay_error_512x512.png"},
      {20, "ZEV_folder_16x22@2x.png"},
      {24, "ZEV_systray_16x22_Synced@2x.png"},
      {33, "ZEV_systray_16x22_syncing_H@2x.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinuxIconUtils::ImageName(c.kind).toStdString(), c.name) << c.kind;
  }
}

TEST(LinuxIconUtils, KindFourOnThisScreen) {
  ZEVTest::TestApplication();
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  struct Case {
    qreal ratio;
    const char* served;
    const char* shared;  // kind 14 never changes
  };
  const Case cases[] = {
      {1.0, "ZEV_systray_16x22_Synced.png", "Mac_folder-shared_512x512.png"},
      {2.0, "ZEV_systray_16x22_Synced@2x.png", "Mac_folder-shared_512x512.png"},
      {3.0, "ZEV_systray_16x22_Synced.png", "Mac_folder-shared_512x512.png"},
  };
  bool checked = false;
  for (const Case& c : cases) {
    if (c.ratio != ratio) {
      continue;
    }
    checked = true;
    EXPECT_EQ(LinuxIconUtils::ImageName(LinuxIconUtils::ServedKind(4)).toStdString(), c.served);
    EXPECT_EQ(LinuxIconUtils::ImageName(LinuxIconUtils::ServedKind(14)).toStdString(), c.shared);
  }
  // Without this flag a ratio such as 1.5 would match no row, and the test would pass having
  // compared nothing.
  EXPECT_TRUE(checked) << "no case for the screen's ratio " << ratio;
}

}  // namespace
