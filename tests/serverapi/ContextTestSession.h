#pragma once

// A synchronisation context's view of a signed-in test session: the call manager of the
// workspace session and a sign-in flag the test sets.

#include <atomic>
#include <boost/shared_ptr.hpp>

#include "WorkspaceTestSession.h"
#include "serverapi/ISynchronizationContextSession.h"

namespace ZEVTest {

class ContextTestSession : public ZEV::ISynchronizationContextSession {
 public:
  explicit ContextTestSession(boost::shared_ptr<WorkspaceTestSession> workspace)
      : workspace_(std::move(workspace)) {}
  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() override {
    return workspace_->GetCallManager();
  }
  void SetWorkspaceInfo(const ZEV::WorkspaceInformation& info) override {
    workspace_->SetWorkspaceInfo(info);
  }
  bool IsLoggedIn() override { return loggedIn_; }
  std::atomic<bool> loggedIn_{false};

 private:
  boost::shared_ptr<WorkspaceTestSession> workspace_;
};

}  // namespace ZEVTest
