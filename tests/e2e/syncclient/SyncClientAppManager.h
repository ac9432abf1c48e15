#pragma once

#include <boost/make_shared.hpp>

#include "foundation/AppManagerBase.h"
#include "synccontrol/SynchronizationController.h"

namespace ZEVE2E {

// The application manager of a headless installation: the configuration and the
// synchronisation controller, no user interface.
class SyncClientAppManager : public ZEV::AppManagerBase {
 public:
  // Installs the process's manager (once, on the main thread, before other threads start).
  static void Install() { mAppManagerSingletonSelf = boost::make_shared<SyncClientAppManager>(); }
  static SyncClientAppManager* Instance() {
    return static_cast<SyncClientAppManager*>(mAppManagerSingletonSelf.get());
  }

  // Set while the session lives; the synchronisation thread reads it only while it runs.
  void SetController(const boost::shared_ptr<ZEV::SynchronizationController>& controller) {
    controller_ = controller;
  }
  boost::shared_ptr<ZEV::ISynchronizationController> GetSyncControllerImpl() override {
    return controller_;
  }

 private:
  boost::shared_ptr<ZEV::SynchronizationController> controller_;
};

}  // namespace ZEVE2E
