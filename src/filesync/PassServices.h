#pragma once

#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/IAbortOperationCheck.h"

namespace ZEV {

// What the file and the folder delegate do alike with the services a pass
// installs on them. Each runs on the synchronisation thread, except
// CheckPassAborted, which any thread may call (the checks it reads are
// atomic).

// The listener in slot; an empty slot first gets a listener that ignores
// every event, kept until the delegate's owner sets another.
boost::shared_ptr<IFileSynchronizationStatusListener> ListenerMadeOnFirstUse(
    boost::shared_ptr<IFileSynchronizationStatusListener>& slot);

// Throws OperationAbortedException when the pass's own check (may be null)
// answers true or, only when it does not, when the application-wide request
// to abort all operations is set. Reaching the application manager throws
// ApplicationException when none is installed.
void CheckPassAborted(IAbortOperationCheck* passCheck);

}  // namespace ZEV
