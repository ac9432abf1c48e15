#pragma once

#include <boost/shared_ptr.hpp>

#include "agent/UIController.h"

namespace ZEV {

class SyncAppManager;

// Brings up the agent's application manager and UI controller at launch and lets go of them
// at process end.
//
// Thread contract: main thread.
class Bootstrapper {
 public:
  explicit Bootstrapper(UIController::Parts parts);

  // Creates, stores and starts the application manager, then creates the UI controller.
  void StartApplication();
  // Process end, after the event loop: shuts the manager down, ends the session's threads and
  // empties the pointer. Harmless when nothing was started.
  void ShutdownApplication();

  boost::shared_ptr<SyncAppManager> GetAppManager() const { return mAppManager; }

 private:
  UIController::Parts mParts;
  boost::shared_ptr<SyncAppManager> mAppManager;
};

}  // namespace ZEV
