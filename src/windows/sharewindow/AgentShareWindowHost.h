#pragma once

#include "windows/sharewindow/IShareWindowHost.h"

namespace ZEV {

// The share window's host in the agent: the UI controller's session, options, link opener and
// status cache, and the application delegate's bring-to-front.
//
// Thread contract: main thread only.
class AgentShareWindowHost : public IShareWindowHost {
 public:
  boost::shared_ptr<ISynchronizationContextSession> GetSession() override;
  void ForceOptionsUpdate() override;
  void DoSynchronize(bool userRequested) override;
  OptionInformation GetOption(OptionType type) override;
  void DisplayURLInBrowser(const std::wstring& url) override;
  void BringAgentToFront() override;
  void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) override;
  std::wstring WorkspaceRelativePath(const std::wstring& absolutePath) override;
  int GetSyncStateForPath(const std::wstring& relativePath) override;
};

}  // namespace ZEV
