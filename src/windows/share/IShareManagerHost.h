#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class ISynchronizationContextSession;

// What the share manager uses of the running agent: the signed-in session its calls go out
// with and its folder look-ups are made for, the refresh of the server-pushed options, and a
// synchronisation pass after a change. The agent's UI controller provides it.
//
// Thread contract: called on the main thread.
class IShareManagerHost {
 public:
  virtual ~IShareManagerHost() = default;

  // Empty when no session exists; the manager then reports a server error.
  virtual boost::shared_ptr<ISynchronizationContextSession> GetSession() = 0;
  // Refreshes the server-pushed options at once.
  virtual void ForceOptionsUpdate() = 0;
  // Asks for a synchronisation pass; userRequested as for a "sync now" of the user.
  virtual void DoSynchronize(bool userRequested) = 0;
};

}  // namespace ZEV
