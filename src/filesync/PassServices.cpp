#include "filesync/PassServices.h"

#include <boost/make_shared.hpp>

#include "events/NullFileSynchronizationStatusListener.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"

namespace ZEV {

boost::shared_ptr<IFileSynchronizationStatusListener> ListenerMadeOnFirstUse(
    boost::shared_ptr<IFileSynchronizationStatusListener>& slot) {
  if (!slot) {
    slot = boost::make_shared<NullFileSynchronizationStatusListener>();
  }
  return slot;
}

void CheckPassAborted(IAbortOperationCheck* passCheck) {
  if ((passCheck != nullptr && passCheck->IsAborted()) || AppManager()->CheckAbortAllOperations()) {
    // No log line: every step of a pass polls this, and the abort is
    // reported once where the pass ends.
    throw OperationAbortedException();
  }
}

}  // namespace ZEV
