#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/WorkspaceInformation.h"

namespace ZEV {

class ServerCallManager;

// What the workspace API uses of the signed-in session: its call manager, and the place the
// workspace listings leave what they learnt about the workspace (revision, quota, usage, poll
// interval). The session implements it.
//
// Thread contract: both operations may be called from any thread (the workspace reads run on
// the synchronisation thread); SetWorkspaceInfo guards the session's own state.
class IWorkspaceSession {
 public:
  virtual ~IWorkspaceSession() = default;

  virtual boost::shared_ptr<ServerCallManager> GetCallManager() = 0;
  // Called after every workspace listing that carried the workspace element. Quota and usage
  // are decimal texts (the workspace API checks them before handing them over).
  virtual void SetWorkspaceInfo(const WorkspaceInformation& info) = 0;
};

}  // namespace ZEV
