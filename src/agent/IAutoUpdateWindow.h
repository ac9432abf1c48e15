#pragma once

#include <string>

#include "agent/update/UpdateInstallRoute.h"

namespace ZEV {

// The update prompt as the UI controller drives it. The window reports back to the UI
// controller itself: DoInstallUpdate from its install button, DoInstallUpdatePromptClosed
// when it goes away, Exit when a mandatory update is refused.
//
// Thread contract: main thread only.
class IAutoUpdateWindow {
 public:
  virtual ~IAutoUpdateWindow() = default;

  // Shows the window in front of the user's other windows.
  virtual void run() = 0;
  // The release notes the "Why should I update?" link opens.
  virtual void setHelpAndReleaseNotesLocation(const std::wstring& url) = 0;
  // The description and the headline and buttons of an optional or a mandatory update. A
  // mandatory one also signs the user out and keeps sign-ins off until the agent ends.
  virtual void setUpdateMessageAndManditory(const std::wstring& message, bool mandatory) = 0;
  // Whether the window offers to install the update, or says where it comes from instead.
  virtual void setInstallRoute(UpdateInstallRoute route) = 0;
};

}  // namespace ZEV
