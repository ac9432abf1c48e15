/*
 * Answers the share window's requests by forwarding them to the agent's process-wide objects, and
 * keeps no state of its own. Most calls look up the UI controller afresh and hold it in a local
 * shared pointer, so it lives at least until the call ends. Where that lookup gives nothing,
 * commands are skipped and queries return a neutral result. Bringing the agent forward, fetching
 * sign-on tokens and resolving paths go through other objects.
 */
#include "windows/sharewindow/AgentShareWindowHost.h"

#include "agent/UIController.h"
#include "agent/WorkspaceRelativePath.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionManagement.h"
#include "session/SSOTokenRetrieval.h"
#include "session/Session.h"

namespace ZEV {

boost::shared_ptr<ISynchronizationContextSession> AgentShareWindowHost::GetSession() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  return controller ? controller->GetSession() : boost::shared_ptr<Session>();
}

void AgentShareWindowHost::ForceOptionsUpdate() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  if (const boost::shared_ptr<OptionManagement> options =
          controller ? controller->GetOptions() : nullptr) {
    options->ForceUpdate();
  }
}

void AgentShareWindowHost::DoSynchronize(bool userRequested) {
  if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
    controller->DoSynchronize(userRequested);
  }
}

OptionInformation AgentShareWindowHost::GetOption(OptionType type) {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<OptionManagement> options =
      controller ? controller->GetOptions() : nullptr;
  // Without options the caller still gets an OptionInformation, built from the requested type
  // alone, so there is no null case to test.
  return options ? options->GetOptionByType(type) : OptionInformation(type);
}

void AgentShareWindowHost::DisplayURLInBrowser(const std::wstring& url) {
  if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
    controller->DisplayURLInBrowser(url);
  }
}

void AgentShareWindowHost::BringAgentToFront() { ZEVLinuxAppDelegate::clawToFront(); }

void AgentShareWindowHost::AddSingleSignOnToken(const std::wstring& link, LinkCallback done) {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  // The request is made even without a controller, then with an empty session pointer. done is
  // moved into the call and must not be used after it.
  SSOTokenRetrieval::Instance()->GetSSOToken(
      controller ? controller->GetSession() : boost::shared_ptr<Session>(), link, std::move(done));
}

std::wstring AgentShareWindowHost::WorkspaceRelativePath(const std::wstring& absolutePath) {
  // Of takes and returns UTF-8, hence the conversions both ways; an empty optional becomes an
  // empty string.
  const std::optional<std::string> relative = ZEV::WorkspaceRelativePath::Of(
      WideToUTF8(AppManager()->GetConfiguration()->GetWorkspaceUserFolderspec()),
      WideToUTF8(absolutePath));
  return relative ? UTF8ToWide(*relative) : std::wstring();
}

int AgentShareWindowHost::GetSyncStateForPath(const std::wstring& relativePath) {
  return UIController::Managed()->GetSyncStateForPath(relativePath);
}

}  // namespace ZEV
