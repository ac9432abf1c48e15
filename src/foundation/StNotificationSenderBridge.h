#pragma once

#include <string>

// Posts one in-process notification on the default notification centre
// (ZEV::NotificationCenter::Default()): the given name, no sender and a
// user-information dictionary of the single entry key -> value. The work is
// done by the constructor, synchronously on the calling thread: every
// observer has run when it returns. Used as a temporary. The empty name
// reaches no observer. Nothing is reported back.
class StNotificationSenderBridge {
 public:
  StNotificationSenderBridge(const std::wstring& name, const std::wstring& key,
                             const std::wstring& value);
  ~StNotificationSenderBridge() {}
  StNotificationSenderBridge(const StNotificationSenderBridge&) = delete;
  StNotificationSenderBridge& operator=(const StNotificationSenderBridge&) = delete;
};
