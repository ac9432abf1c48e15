/*
 * Forwards the login window's requests to the agent's UI controller, which is looked up on each
 * call and never kept. When the controller, or the part of it that is needed, does not exist, the
 * caller gets a fallback answer or nothing happens.
 */
#include "windows/login/AgentLoginWindowHost.h"

#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/options/OptionManagement.h"
#include "session/Session.h"

namespace ZEV {

void AgentLoginWindowHost::AskIfEmailIsForSAMLUser(const std::wstring& email,
                                                   SAML::AnswerCallback answer) {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<Session> session =
      controller ? controller->GetSession() : boost::shared_ptr<Session>();
  const boost::shared_ptr<SAML> saml = session ? session->GetSAML() : boost::shared_ptr<SAML>();
  // A missing controller, session or SAML object ends here alike: the callback runs before this
  // method returns, so callers must be ready for the answer first.
  if (!saml) {
    answer(SAML::kRequestFailed, std::wstring());
    return;
  }
  saml->AskIfEmailIsForSAMLUser(email, std::move(answer));
}

OptionInformation AgentLoginWindowHost::GetOption(OptionType type) {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<OptionManagement> options =
      controller ? controller->GetOptions() : boost::shared_ptr<OptionManagement>();
  // Without options the caller still gets a usable object, built from the type alone.
  return options ? options->GetOptionByType(type) : OptionInformation(type);
}

boost::shared_ptr<IWorkspaceSession> AgentLoginWindowHost::GetWorkspaceSession() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  // The controller's session serves as the IWorkspaceSession; empty means that no create-user call
  // can be sent.
  return controller ? controller->GetSession() : boost::shared_ptr<IWorkspaceSession>();
}

void AgentLoginWindowHost::DisplayURLInBrowser(const std::wstring& url) {
  if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
    controller->DisplayURLInBrowser(url);
  }
}

void AgentLoginWindowHost::BringAgentToFront() { ZEVLinuxAppDelegate::clawToFront(); }

void AgentLoginWindowHost::LoginWindowClosed() {
  if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
    controller->LoginWindowClosed();
  }
}

}  // namespace ZEV
