#pragma once

#include <boost/weak_ptr.hpp>

namespace ZEV {

class NotificationUX;

// All that a shown notification knows of its manager: that it has gone.
class NotificationManagerWindowCloseEvent {
 public:
  virtual void WindowClosed(const boost::weak_ptr<NotificationUX>& window) = 0;
  virtual ~NotificationManagerWindowCloseEvent() = default;
};

}  // namespace ZEV
