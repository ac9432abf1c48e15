#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/AppManagerBase.h"

namespace ZEV {

// The agent's application manager, platform-independent half: hands the core the session,
// the synchronisation controller, the UI controller and the scripted-test service (all through
// the UI controller singleton), decides whether the what's-new page opens, and carries the
// workspace rebuild.
//
// Thread contract: installed once on the main thread before other threads start. The getters
// may be called on any thread and only read the singletons; the test service is made on the
// main thread by the script commands. The rebuild and the what's-new decision run on the main
// thread.
class SyncAppManagerCommon : public AppManagerBase {
 public:
  using SyncClientTestFactory = boost::function<boost::shared_ptr<ISyncClientTest>()>;

  // Throws ApplicationException "ZEV::ISession not available" without a UI controller; empty
  // before the UI controller's Start.
  boost::shared_ptr<ISession> GetSessionImpl() override;
  // Throws "ZEV::UIController not available" without a UI controller and "ZEV::Session not
  // available" before its Start.
  boost::shared_ptr<ISynchronizationController> GetSyncControllerImpl() override;
  // Empty before the UI controller exists.
  boost::shared_ptr<IUIController> GetUIControllerImpl() override;
  // Made on the first call, the same one afterwards. Until the scripted tests' service is
  // provided (SetSyncClientTestFactory) throws MethodNotSupportedException, as the base does.
  boost::shared_ptr<ISyncClientTest> GetSyncClientTestImpl() override;
  // Pauses synchronisation, moves the databases aside (WorkspaceRebuild) and resumes only
  // when it was running and everything moved; a failure leaves it paused.
  bool RebuildWorkspaceImpl() override;
  // Opens the what's-new page for a user who has seen the tutorial, unless turned off.
  void ShowWhatsNewPageImpl() override;

  virtual void ShowWhatsNewUI() = 0;

  void SetSyncClientTestFactory(SyncClientTestFactory factory);

 private:
  boost::shared_ptr<ISyncClientTest> mSyncClientTest;
  SyncClientTestFactory mSyncClientTestFactory;
};

}  // namespace ZEV
