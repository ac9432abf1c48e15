#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/IConfiguration.h"

namespace ZEV {

class ILoginUXInterface;

// What the session asks of the user interface.
//
// Thread contract: every operation is called on the main thread.
class IUIControllerInterface {
 public:
  enum SignInStatus : int {
    kSignedIn = 1,
    kSignedOut = 2,
  };

  virtual ~IUIControllerInterface() = default;

  virtual void OnSignInStatusChange(int status) = 0;
  // The outcomes of the initial population of the local workspace view.
  virtual void LWVSetupComplete() = 0;
  virtual void LWVSetupConnectionError() = 0;
  virtual void LWVSetupError() = 0;
  // A new login window; empty when none can be shown.
  virtual boost::shared_ptr<ILoginUXInterface> CreateLoginUX() = 0;
  // The workspace folder vanished under the synchronisation thread: tell the user, then end
  // the application. Does nothing unless the user interface provides it.
  virtual void OnWorkspaceConfigurationError(IConfiguration::Status /*status*/) {}
};

}  // namespace ZEV
