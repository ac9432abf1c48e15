#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class IServerCall;

// Keeps asynchronous calls alive until they have finished on the main thread.
class IPendingServerCallRegistry {
 public:
  virtual ~IPendingServerCallRegistry() = default;

  virtual void AddPendingServerCall(boost::shared_ptr<IServerCall> call) = 0;
  // Releases the call on a later turn of the main thread, not inside the caller.
  virtual void RemovePendingServerCall(boost::shared_ptr<IServerCall> call) = 0;
};

}  // namespace ZEV
