#pragma once

#include <boost/function.hpp>
#include <string>

#include "foundation/options/OptionInformation.h"
#include "windows/share/IShareManagerHost.h"

namespace ZEV {

// What the share window uses of the running agent, beyond what its share manager uses: the
// server's options, the desktop's link opener, bringing the agent to the front, single-sign-on
// links, and the file states of the workspace.
//
// Thread contract: main thread only.
class IShareWindowHost : public IShareManagerHost {
 public:
  using LinkCallback = boost::function<void(const std::wstring& url)>;

  virtual OptionInformation GetOption(OptionType type) = 0;
  // Hands the link to the desktop as one argument; only http, https and mailto links open.
  virtual void DisplayURLInBrowser(const std::wstring& url) = 0;
  virtual void BringAgentToFront() = 0;
  // The link with a fresh single-sign-on key, later on the main thread; the link unchanged
  // when no key comes. The token is fetched off the main thread.
  virtual void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) = 0;
  // The path below the workspace folder, without a leading "/"; empty for the folder itself
  // and for paths outside it.
  virtual std::wstring WorkspaceRelativePath(const std::wstring& absolutePath) = 0;
  // The synchronisation state of a workspace-relative path; throws when it cannot tell.
  virtual int GetSyncStateForPath(const std::wstring& relativePath) = 0;
};

}  // namespace ZEV
