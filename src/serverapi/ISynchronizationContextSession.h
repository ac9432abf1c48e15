#pragma once

#include "serverapi/IWorkspaceSession.h"

namespace ZEV {

// What a synchronisation context uses of the signed-in session: the workspace API's view of it
// and whether it is signed in. The session implements it.
//
// Thread contract: IsLoggedIn may be called from any thread.
class ISynchronizationContextSession : public IWorkspaceSession {
 public:
  virtual bool IsLoggedIn() = 0;
};

}  // namespace ZEV
