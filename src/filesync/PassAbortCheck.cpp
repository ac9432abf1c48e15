#include "filesync/PassAbortCheck.h"

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"

namespace ZEV {

void CheckPassAborted(IAbortOperationCheck* passCheck) {
  if ((passCheck != nullptr && passCheck->IsAborted()) || AppManager()->CheckAbortAllOperations()) {
    // No log line: every step of a pass polls this, and the abort is
    // reported once where the pass ends.
    throw OperationAbortedException();
  }
}

}  // namespace ZEV
