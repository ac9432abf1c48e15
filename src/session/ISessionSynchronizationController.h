#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/ISynchronizationController.h"

namespace ZEV {

class IFileSynchronizationStatusListener;

// The synchronisation controller as the session builds and drives it.
//
// Thread contract: as ISynchronizationController; AddStatusListener is called while the
// session is built, before the thread runs; RemoveStatusListener on the main thread.
class ISessionSynchronizationController : public ISynchronizationController {
 public:
  // Listeners are told of events in the order added.
  virtual void AddStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) = 0;
  // Removing a listener that is not registered changes nothing.
  virtual void RemoveStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) = 0;
  // True while the synchronisation thread is being stopped.
  virtual bool SyncThreadShouldStop() = 0;
};

}  // namespace ZEV
