#pragma once

#include "windows/login/ILoginWindowHost.h"

namespace ZEV {

// The login window's host in the agent: the UI controller's session and options, its browser
// and its window flow, and the application delegate's bring-to-front.
//
// Thread contract: main thread only.
class AgentLoginWindowHost : public ILoginWindowHost {
 public:
  void AskIfEmailIsForSAMLUser(const std::wstring& email, SAML::AnswerCallback answer) override;
  OptionInformation GetOption(OptionType type) override;
  boost::shared_ptr<IWorkspaceSession> GetWorkspaceSession() override;
  void DisplayURLInBrowser(const std::wstring& url) override;
  void BringAgentToFront() override;
  void LoginWindowClosed() override;
};

}  // namespace ZEV
