/*
 * Answers the session's callbacks without any window: a status change sets a flag, completion and
 * setup errors alike run one hook, and connection or configuration errors go through Fail into the
 * text that Failure returns.
 */
#include "SyncClientUI.h"

#include "session/ILoginUXInterface.h"

namespace ZEVE2E {

void SyncClientUI::OnSignInStatusChange(int status) {
  signedIn_.store(status == kSignedIn);
}

void SyncClientUI::LWVSetupComplete() {
  if (onWorkspaceViewReady) {
    onWorkspaceViewReady();
  }
}

void SyncClientUI::LWVSetupConnectionError() {
  Fail("the server could not be reached while the folder list was read");
}

void SyncClientUI::LWVSetupError() {
  // The session goes on without the folder choice, as the agent does.
  if (onWorkspaceViewReady) {
    onWorkspaceViewReady();
  }
}

boost::shared_ptr<ZEV::ILoginUXInterface> SyncClientUI::CreateLoginUX() { return nullptr; }

void SyncClientUI::OnWorkspaceConfigurationError(ZEV::IConfiguration::Status status) {
  Fail("the workspace folder is missing or damaged (status " + std::to_string(status) + ")");
}

std::string SyncClientUI::Failure() const { return failed_.load() ? failure_ : std::string(); }

void SyncClientUI::Fail(const std::string& text) {
  // Only the first failure is kept. The text is written before the flag, so a thread that sees the
  // flag set also sees the finished text.
  if (!failed_.load()) {
    failure_ = text;
    failed_.store(true);
  }
}

}  // namespace ZEVE2E
