#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/WorkspaceInformation.h"

namespace ZEV {

class ServerCallManager;

// What the statistics report uses of the signed-in session: its call manager
// and the signed-in workspace. The session implements it.
//
// Thread contract: both operations may be called from any thread.
class IStatisticsSession {
 public:
  virtual ~IStatisticsSession() = default;

  virtual boost::shared_ptr<ServerCallManager> GetCallManager() = 0;
  virtual WorkspaceInformation GetworkspaceInfo() = 0;
};

}  // namespace ZEV
