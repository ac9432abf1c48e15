#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "foundation/IAbortOperationCheck.h"
#include "localmodel/streams/IProgressListener.h"

namespace ZEV {

// The progress listener of a pass's transfers: a pass told to abort stops a
// running transfer at its next progress report by throwing
// OperationAbortedException out of it. It polls the pass's abort check only;
// without one it polls the application-wide request to abort all operations.
// Called on the transferring thread; the checks it reads are atomic.
class AbortingProgressListener : public IProgressListener {
 public:
  explicit AbortingProgressListener(boost::shared_ptr<IAbortOperationCheck> abortCheck);

  void OnProgress(std::uint64_t bytesSoFar) override;

 private:
  boost::shared_ptr<IAbortOperationCheck> mAbortCheck;
};

}  // namespace ZEV
