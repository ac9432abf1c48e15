#include "agent/tray/LinuxIconUtils.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include "foundation/Log.h"

// Resources of a static library need an explicit load before first use.
static void LoadTrayResources() { Q_INIT_RESOURCE(TrayIcons); }

namespace ZEV {
namespace {

const char* const kBaseNames[LinuxIconUtils::kDoubleOffset] = {
    "ZEV_folder_16x22",
    "ZEV_systray_16x22_LoggedOut",
    "ZEV_systray_16x22_Alert",
    "ZEV_systray_16x22_NotSynced",
    "ZEV_systray_16x22_Synced",
    "ZEV_systray_16x22_Paused",
    "ZEV_systray_16x22_syncing_A",
    "ZEV_systray_16x22_syncing_B",
    "ZEV_systray_16x22_syncing_C",
    "ZEV_systray_16x22_syncing_D",
    "ZEV_systray_16x22_syncing_E",
    "ZEV_systray_16x22_syncing_F",
    "ZEV_systray_16x22_syncing_G",
    "ZEV_systray_16x22_syncing_H",
    "Mac_folder-shared_512x512",
    "Mac_folder_shared_owner_512x512",
    "Mac_folder-overlay_synced_512x512",
    "Mac_folder-overlay_syncing_512x512",
    "Mac_folder-overlay_notsynced_512x512",
    "Mac_folder-overlay_error_512x512",
};

}  // namespace

LinuxIconUtils& LinuxIconUtils::sharedIconUtils() {
  static LinuxIconUtils* shared = new LinuxIconUtils();
  return *shared;
}

LinuxIconUtils::LinuxIconUtils() {
  LoadTrayResources();
  loadInternalIcons();
}

void LinuxIconUtils::loadInternalIcons() {
  mInternalIcons.reserve(kKindCount);
  for (int kind = 0; kind < kKindCount; ++kind) {
    // Only the header is read here, to catch a packaging fault of the program; an image is
    // decoded when its kind is first asked for. The large folder images are never drawn by
    // the agent itself, and decoding them would start Qt's image worker threads for nothing.
    const QString path = ResourcePath(kind);
    const bool readable = QImageReader(path).canRead();
    Q_ASSERT_X(readable, "loadInternalIcons", "FAILED TO LOAD IMAGE");
    if (!readable) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTaskbar,
                   L"FAILED TO LOAD IMAGE " << ImageName(kind).toStdWString());
    }
    mInternalIcons.emplace_back();
  }
}

QString LinuxIconUtils::ImageName(int kind) {
  if (kind < 0 || kind >= kKindCount) {
    return QString();
  }
  if (kind < kDoubleOffset) {
    return QString::fromLatin1(kBaseNames[kind]) + QStringLiteral(".png");
  }
  return QString::fromLatin1(kBaseNames[kind - kDoubleOffset]) + QStringLiteral("@2x.png");
}

QString LinuxIconUtils::ResourcePath(int kind) { return QStringLiteral(":/tray/") + ImageName(kind); }

int LinuxIconUtils::KindForRatio(int kind, qreal ratio) {
  return (kind >= 0 && kind < kScaledKinds && ratio == 2.0) ? kind + kDoubleOffset : kind;
}

int LinuxIconUtils::ServedKind(int kind) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return KindForRatio(kind, screen != nullptr ? screen->devicePixelRatio() : 1.0);
}

QIcon LinuxIconUtils::iconForKind(int kind) const {
  const int served = ServedKind(kind);
  if (served < 0 || served >= static_cast<int>(mInternalIcons.size())) {
    return QIcon();
  }
  QIcon& icon = mInternalIcons[static_cast<size_t>(served)];
  if (icon.isNull()) {
    icon = QIcon(ResourcePath(served));
  }
  return icon;
}

}  // namespace ZEV
