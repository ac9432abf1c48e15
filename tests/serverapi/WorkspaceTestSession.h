#pragma once

// The workspace API's view of a session for tests: the call manager of a signed-in test
// session, and a record of the workspace information handed over.

#include <boost/shared_ptr.hpp>
#include <mutex>

#include "serverapi/IWorkspaceSession.h"
#include "session/SessionTestSupport.h"

namespace ZEVTest {

class WorkspaceTestSession : public ZEV::IWorkspaceSession {
 public:
  explicit WorkspaceTestSession(boost::shared_ptr<TestSession> session)
      : session_(std::move(session)) {}

  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() override {
    return session_->GetCallManager();
  }
  void SetWorkspaceInfo(const ZEV::WorkspaceInformation& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    info_ = info;
    ++updates_;
  }

  ZEV::WorkspaceInformation Info() {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
  }
  int Updates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return updates_;
  }

 private:
  boost::shared_ptr<TestSession> session_;
  std::mutex mutex_;  // guards the fields below
  ZEV::WorkspaceInformation info_;
  int updates_ = 0;
};

}  // namespace ZEVTest
