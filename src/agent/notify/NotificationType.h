#pragma once

#include <cstdint>

namespace ZEV {

// The kind of a notification: whether it waits for the end of a pass, how the summary
// counts it and how long its own window stays.
enum NotificationType : std::int32_t {
  FileAdded = 0,
  FileModified = 1,
  FileDeleted = 2,
  FileRenamed = 3,
  FolderAdded = 4,
  FolderDeleted = 5,
  FolderRenamed = 6,
  FolderMoved = 7,
  RecentlyAddedFolder = 8,
  Immediate = 9,  // shown at once, normal display time
  Alert = 10,     // shown at once, alert display time
};

}  // namespace ZEV
