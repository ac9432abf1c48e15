/*
 * Turns a set stop flag into an exception from the progress callback.
 */
#include "transfer/StopOnRequest.h"

#include "foundation/Exceptions.h"

namespace ZEV {

void StopOnRequest::OnProgress(std::uint64_t) {
  if (stop_) {
    throw OperationAbortedException();
  }
}

}  // namespace ZEV
