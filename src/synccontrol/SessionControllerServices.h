#pragma once

#include <boost/shared_ptr.hpp>

#include "statistics/IStatisticsSession.h"
#include "synccontrol/ISynchronizationControllerSession.h"

namespace ZEV {

class Session;

// The session's login controller, user interface and statistics report as the synchronisation
// controller uses them.
//
// Thread contract: as ISynchronizationControllerSession; holds the session only, which states
// its own contract.
class SessionControllerServices : public ISynchronizationControllerSession,
                                  public IStatisticsSession {
 public:
  explicit SessionControllerServices(boost::shared_ptr<Session> session);

  int RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                           std::int64_t lastTokenNumber) override;
  std::int64_t CurrentTokenNumber() override;
  void RestartSession() override;
  void OnWorkspaceConfigurationError(IConfiguration::Status status) override;
  void PhoneHome() override;

  boost::shared_ptr<ServerCallManager> GetCallManager() override;
  WorkspaceInformation GetworkspaceInfo() override;

 private:
  boost::shared_ptr<Session> OwningSession;
};

}  // namespace ZEV
