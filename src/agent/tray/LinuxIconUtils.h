#pragma once

#include <QIcon>
#include <QString>
#include <vector>

namespace ZEV {

// The agent's status and folder images, loaded once from the program's resources and picked
// by kind: 0 the workspace folder, 1 signed out, 2 alert, 3 not synchronised, 4 synchronised,
// 5 paused, 6 to 13 the syncing frames A to H, 14 to 19 the shared-folder images and
// overlays, 20 to 33 the double-resolution images of kinds 0 to 13.
//
// Thread contract: main thread only (Qt images); the shared instance lives until the process
// ends and its images never change after loading.
class LinuxIconUtils {
 public:
  static constexpr int kKindCount = 34;
  // Kinds below this one have a double-resolution image, kDoubleOffset kinds further on.
  static constexpr int kScaledKinds = 14;
  static constexpr int kDoubleOffset = 20;

  static LinuxIconUtils& sharedIconUtils();

  // The image of the kind; kinds below 14 take the double-resolution image when the primary
  // screen's device pixel ratio is exactly 2.0. Kinds outside 0..33 give an empty icon.
  QIcon iconForKind(int kind) const;
  // The kind that iconForKind serves for a kind on the primary screen.
  static int ServedKind(int kind);

  // The resource name of a kind ("ZEV_systray_16x22_Synced.png"); empty outside 0..33.
  static QString ImageName(int kind);
  // The kind actually served for a kind on a screen of the given pixel ratio.
  static int KindForRatio(int kind, qreal ratio);
  // ":/tray/" + the image name.
  static QString ResourcePath(int kind);

 private:
  LinuxIconUtils();
  void loadInternalIcons();

  // Filled on first use of each kind.
  mutable std::vector<QIcon> mInternalIcons;
};

}  // namespace ZEV
