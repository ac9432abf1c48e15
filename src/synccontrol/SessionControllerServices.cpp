/*
 * Adapts the session to the two interfaces that the synchronisation controller and the statistics
 * report work with. Calls are forwarded to the session, and its login and user interface
 * controllers are fetched anew each time instead of being kept.
 */
#include "synccontrol/SessionControllerServices.h"

#include <boost/make_shared.hpp>

#include "session/IUIControllerInterface.h"
#include "session/LoginController.h"
#include "session/Session.h"
#include "statistics/StatsPhoneHome.h"

namespace ZEV {

SessionControllerServices::SessionControllerServices(boost::shared_ptr<Session> session)
    : OwningSession(std::move(session)) {}

int SessionControllerServices::RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                                                    std::int64_t lastTokenNumber) {
  return OwningSession->GetConcreteLoginController()->RequestLoginWithWait(timeoutMs, showWindow,
                                                                           lastTokenNumber);
}

std::int64_t SessionControllerServices::CurrentTokenNumber() {
  return OwningSession->GetConcreteLoginController()->GetTokenNumber();
}

void SessionControllerServices::RestartSession() { OwningSession->RestartSession(); }

void SessionControllerServices::OnWorkspaceConfigurationError(IConfiguration::Status status) {
  // Without a user interface controller the error is dropped here and nothing is thrown.
  if (const boost::shared_ptr<IUIControllerInterface> ui = OwningSession->GetUIController()) {
    ui->OnWorkspaceConfigurationError(status);
  }
}

void SessionControllerServices::PhoneHome() {
  // The report gets a new adapter, since this object holds no shared_ptr to itself. Both share
  // ownership of the session, so the new one stays usable if this one is destroyed first.
  StatsPhoneHome::DoPhoneHome(boost::make_shared<SessionControllerServices>(OwningSession));
}

boost::shared_ptr<ServerCallManager> SessionControllerServices::GetCallManager() {
  return OwningSession->GetCallManager();
}

WorkspaceInformation SessionControllerServices::GetworkspaceInfo() {
  return OwningSession->GetworkspaceInfo();
}

}  // namespace ZEV
