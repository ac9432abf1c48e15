#include "foundation/StNotificationSenderBridge.h"

#include "foundation/NotificationCenter.h"

StNotificationSenderBridge::StNotificationSenderBridge(const std::wstring& name,
                                                       const std::wstring& key,
                                                       const std::wstring& value) {
  ZEV::Notification notification;
  notification.name = name;
  notification.userInfo[key] = value;
  ZEV::NotificationCenter::Default().Post(notification);
}
