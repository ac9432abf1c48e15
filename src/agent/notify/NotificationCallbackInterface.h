#pragma once

namespace ZEV {

// What a notification's own window reports to its notification.
class NotificationCallbackInterface {
 public:
  virtual void WindowClose() = 0;
  virtual void WindowClick() = 0;
  virtual ~NotificationCallbackInterface() = default;
};

}  // namespace ZEV
