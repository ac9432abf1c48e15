#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <mutex>
#include <vector>

#include "serverapi/IPendingServerCallRegistry.h"

namespace ZEV {

class ICrossThreadMarshaller;

// The call manager's registry of running asynchronous calls.
//
// Thread contract: mutex_ guards entries_. AddPendingServerCall runs on the thread starting a
// call, RemovePendingServerCall and ClearInactiveCalls on the main thread. ClearInactiveCalls
// releases calls under mutex_, so a call's destructor must not reach the registry.
class PendingServerCallRegistry : public IPendingServerCallRegistry {
 public:
  static boost::shared_ptr<PendingServerCallRegistry> CreateInstance();

  void AddPendingServerCall(boost::shared_ptr<IServerCall> call) override;
  // Marks the first entry holding this very call inactive and schedules ClearInactiveCalls on
  // the main thread; an unknown call changes nothing and schedules nothing.
  void RemovePendingServerCall(boost::shared_ptr<IServerCall> call) override;
  // Drops the inactive entries, keeping the order of the others.
  virtual void ClearInactiveCalls();

  // Entries held now, active or not.
  size_t PendingCallCount();

 private:
  PendingServerCallRegistry();

  struct PendingCall {
    bool active;
    boost::shared_ptr<IServerCall> call;
  };

  boost::weak_ptr<PendingServerCallRegistry> self_;
  std::vector<PendingCall> entries_;  // guarded by mutex_
  boost::shared_ptr<ICrossThreadMarshaller> marshaller_;
  std::mutex mutex_;
};

}  // namespace ZEV
