#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "session/IUIControllerInterface.h"

namespace ZEVE2E {

// The user interface of a headless installation: no login window (the credentials come from
// the command line), the first-run folder choice taken as the selective-sync window first
// shows it, and every failure the session reports noted for the program's answer.
//
// Thread contract: the session calls it on the main thread; Failure may be read anywhere.
class SyncClientUI : public ZEV::IUIControllerInterface {
 public:
  // Runs when the initial population has finished (set before signing in).
  std::function<void()> onWorkspaceViewReady;

  void OnSignInStatusChange(int status) override;
  void LWVSetupComplete() override;
  void LWVSetupConnectionError() override;
  void LWVSetupError() override;
  boost::shared_ptr<ZEV::ILoginUXInterface> CreateLoginUX() override;
  void OnWorkspaceConfigurationError(ZEV::IConfiguration::Status status) override;

  // Empty while nothing failed.
  std::string Failure() const;
  bool SignedIn() const { return signedIn_.load(); }

 private:
  void Fail(const std::string& text);

  std::atomic<bool> signedIn_{false};
  std::atomic<bool> failed_{false};
  std::string failure_;  // written once, before failed_ is set
};

}  // namespace ZEVE2E
