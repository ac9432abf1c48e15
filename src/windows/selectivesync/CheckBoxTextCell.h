#pragma once

#include <QIcon>
#include <QVariant>
#include <Qt>

#include "windows/selectivesync/SelectiveSyncTreeNodeData.h"

namespace ZEV {

// How one folder of the selective-sync tree shows in the outline: a tri-state check box (on,
// off, mixed for -1), a 16 x 16 icon for its kind and its name. Folders holding local-only
// content show the warning icon and a disabled check box, so a click cannot change them.
//
// Thread contract: main thread (the icons are drawn with the application's style).
class CheckBoxTextCell {
 public:
  enum Image { kNotSharedImage, kSharedImage, kReadOnlyImage, kLocalContentImage };

  // First match: local content, read-only, shared, otherwise private.
  static Image imageFor(const SelectiveSyncTreeNodeData& node);
  static QIcon icon(Image image);
  static bool checkBoxEnabled(const SelectiveSyncTreeNodeData& node);
  static Qt::CheckState checkState(int selected);

  // The item roles of the node: display (name), check state, decoration (icon), tooltip.
  static QVariant data(const SelectiveSyncTreeNodeData& node, int role);
  static Qt::ItemFlags flags(const SelectiveSyncTreeNodeData& node);
};

}  // namespace ZEV
