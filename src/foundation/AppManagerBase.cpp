/*
 * Gives the process one shared manager and routes most of its public calls to virtual Impl methods
 * that a derived class can replace. Callers come in through AppManager() or Singleton(), which
 * throw until the static pointer has been filled. The base itself supplies start and stop logging,
 * log rotation and the configuration; its other Impl methods throw. The abort flag stays outside
 * this dispatch: setting it only records a request, which takes effect where code polls for it.
 */
#include "foundation/AppManagerBase.h"

#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/ISession.h"
#include "foundation/ISyncClientTest.h"
#include "foundation/ISynchronizationController.h"
#include "foundation/IUIController.h"
#include "foundation/Log.h"

namespace ZEV {

// Empty until a derived class fills it. Singleton() returns a copy, so a caller that holds one
// keeps the manager alive even if this pointer is reset.
boost::shared_ptr<AppManagerBase> AppManagerBase::mAppManagerSingletonSelf;

void AppManagerBase::Startup() { StartupImpl(); }

void AppManagerBase::Shutdown() { ShutdownImpl(); }

boost::shared_ptr<IConfiguration> AppManagerBase::GetConfiguration() {
  return GetConfigurationImpl();
}

boost::shared_ptr<ISynchronizationController> AppManagerBase::GetSyncController() {
  return GetSyncControllerImpl();
}

boost::shared_ptr<IUIController> AppManagerBase::GetUIController() { return GetUIControllerImpl(); }

boost::shared_ptr<ISyncClientTest> AppManagerBase::GetSyncClientTest() {
  return GetSyncClientTestImpl();
}

bool AppManagerBase::RebuildWorkspace() { return RebuildWorkspaceImpl(); }

void AppManagerBase::ShowWhatsNewPage() { ShowWhatsNewPageImpl(); }

bool AppManagerBase::CheckAbortAllOperations() { return abortAllOperations_.IsAborted(); }

// Stores the argument as given, so false withdraws an earlier request; code that did not poll in
// between never sees that request.
void AppManagerBase::AbortAllOperations(bool aborted) { abortAllOperations_.SetAborted(aborted); }

boost::shared_ptr<AppManagerBase> AppManagerBase::Singleton() {
  if (!mAppManagerSingletonSelf) {
    ZEV_THROW(ZEVLOG::kApplication,
              ApplicationException("Client application manager not available"));
  }
  return mAppManagerSingletonSelf;
}

void AppManagerBase::StartupImpl() {
  // Without a default logger the rotation is skipped and start-up goes on.
  if (ZEVLOG::Logger* logger = ZEVLOG::Logger::Default()) {
    logger->StartLogFileRotation();
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"Starting application manager");
}

void AppManagerBase::ShutdownImpl() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"Terminating application manager");
}

// Throws instead of returning a null pointer, so a service that the derived manager does not
// provide shows up at the call.
boost::shared_ptr<ISession> AppManagerBase::GetSessionImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

boost::shared_ptr<ISynchronizationController> AppManagerBase::GetSyncControllerImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

boost::shared_ptr<IUIController> AppManagerBase::GetUIControllerImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

boost::shared_ptr<IConfiguration> AppManagerBase::GetConfigurationImpl() {
  return IConfiguration::Instance(false);
}

boost::shared_ptr<ISyncClientTest> AppManagerBase::GetSyncClientTestImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

bool AppManagerBase::RebuildWorkspaceImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

void AppManagerBase::ShowWhatsNewPageImpl() {
  ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
}

boost::shared_ptr<AppManagerBase> AppManager() { return AppManagerBase::Singleton(); }

}  // namespace ZEV
