#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "foundation/options/OptionInformation.h"
#include "session/SAML.h"

namespace ZEV {

class IWorkspaceSession;

// What the login window and its bridge use of the agent: the signed-out session's sign-in modes
// question, its server options and server calls, the browser, and the window flow after a
// successful sign-in.
//
// Thread contract: main thread only.
class ILoginWindowHost {
 public:
  virtual ~ILoginWindowHost() = default;

  // The answer arrives later on the main thread (or at once when there is no session).
  virtual void AskIfEmailIsForSAMLUser(const std::wstring& email, SAML::AnswerCallback answer) = 0;
  virtual OptionInformation GetOption(OptionType type) = 0;
  // The session that sends the create-user call; empty when there is none.
  virtual boost::shared_ptr<IWorkspaceSession> GetWorkspaceSession() = 0;
  virtual void DisplayURLInBrowser(const std::wstring& url) = 0;
  virtual void BringAgentToFront() = 0;
  // After a successful sign-in, once the window is gone.
  virtual void LoginWindowClosed() = 0;
};

}  // namespace ZEV
