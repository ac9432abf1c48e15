#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "agent/notify/NotificationType.h"

namespace ZEV {

class NotificationWindowOnClickHandler;

// One message waiting for display. Producers pass exactly one click action; only the first
// is used.
struct MessageQueueItem {
  std::wstring mMessage;
  std::vector<boost::shared_ptr<NotificationWindowOnClickHandler>> mHandlers;
  NotificationType mType = Immediate;

  // Added files never count as equal, so that two files of one name in different folders
  // are both reported.
  bool operator==(const MessageQueueItem& other) const {
    return mMessage == other.mMessage && mType != FileAdded && other.mType != FileAdded;
  }
  bool operator!=(const MessageQueueItem& other) const { return !(*this == other); }
};

}  // namespace ZEV
