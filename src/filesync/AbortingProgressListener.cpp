/*
 * Makes each progress report a point where a transfer can be stopped; the byte count plays no part
 * in it.
 */
#include "filesync/AbortingProgressListener.h"

#include <utility>

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"

namespace ZEV {

AbortingProgressListener::AbortingProgressListener(
    boost::shared_ptr<IAbortOperationCheck> abortCheck)
    : mAbortCheck(std::move(abortCheck)) {}

void AbortingProgressListener::OnProgress(std::uint64_t /*bytesSoFar*/) {
  // A null mAbortCheck is valid and is not dereferenced.
  const bool aborted =
      mAbortCheck ? mAbortCheck->IsAborted() : AppManager()->CheckAbortAllOperations();
  if (aborted) {
    throw OperationAbortedException();
  }
}

}  // namespace ZEV
