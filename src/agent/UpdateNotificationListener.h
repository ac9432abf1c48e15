#pragma once

#include <boost/shared_ptr.hpp>

#include "agent/update/IUpdateNotification.h"

namespace ZEV {

class IAppSystemArea;

// Hears from the update agent, on the main thread, that a newer version is available: a
// mandatory one signs the user out at once (synchronisation stops); then the UI controller
// opens the update prompt (one at a time) and the status area is told.
//
// Thread contract: main thread only.
class UpdateNotificationListener : public IUpdateNotification {
 public:
  explicit UpdateNotificationListener(boost::shared_ptr<IAppSystemArea> statusArea);

  void OnUpdateAvailable(bool mandatory) override;

 private:
  boost::shared_ptr<IAppSystemArea> mStatusArea;
};

}  // namespace ZEV
