/*
 * Asks the application manager for its abort flag and turns an ApplicationException into false.
 */
#include "serverapi/AbortAll.h"

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"

namespace ZEV {

bool AbortAllOperationsRequested() {
  try {
    return AppManager()->CheckAbortAllOperations();
  } catch (const ApplicationException&) {
    return false;
  }
}

}  // namespace ZEV
