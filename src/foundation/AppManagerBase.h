#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/AbortOperationCheck.h"

namespace ZEV {

class IConfiguration;
class ISession;
class ISynchronizationController;
class ISyncClientTest;
class IUIController;

// Base of the process-wide application manager, through which any code
// reaches the configuration and the services. The agent derives its manager
// from it and installs it as the singleton once, on the main thread, before
// any other thread starts; afterwards the singleton is only read, from any
// thread, without a lock. CheckAbortAllOperations may be polled from any
// thread.
class AppManagerBase {
 public:
  AppManagerBase() = default;
  virtual ~AppManagerBase() = default;
  AppManagerBase(const AppManagerBase&) = delete;
  AppManagerBase& operator=(const AppManagerBase&) = delete;

  void Startup();
  void Shutdown();
  // A fresh, validated configuration; throws ConfigurationException while a
  // workspace folder is missing.
  boost::shared_ptr<IConfiguration> GetConfiguration();
  boost::shared_ptr<ISynchronizationController> GetSyncController();
  boost::shared_ptr<IUIController> GetUIController();
  boost::shared_ptr<ISyncClientTest> GetSyncClientTest();
  bool RebuildWorkspace();
  void ShowWhatsNewPage();

  // The application-wide request to abort all operations; clear until
  // AbortAllOperations sets it (the agent itself never does so yet).
  bool CheckAbortAllOperations();
  void AbortAllOperations(bool aborted);

  // The installed manager; throws ApplicationException "Client application
  // manager not available" when none is installed.
  static boost::shared_ptr<AppManagerBase> Singleton();

  // The overridable operations behind the accessors above. There is no
  // forwarding accessor for the session: callers use GetSessionImpl.
  // Starts the log file rotation, then logs the start.
  virtual void StartupImpl();
  virtual void ShutdownImpl();
  // The accessors below throw MethodNotSupportedException unless the
  // concrete manager provides the service.
  virtual boost::shared_ptr<ISession> GetSessionImpl();
  virtual boost::shared_ptr<ISynchronizationController> GetSyncControllerImpl();
  virtual boost::shared_ptr<IUIController> GetUIControllerImpl();
  virtual boost::shared_ptr<IConfiguration> GetConfigurationImpl();
  virtual boost::shared_ptr<ISyncClientTest> GetSyncClientTestImpl();
  virtual bool RebuildWorkspaceImpl();
  virtual void ShowWhatsNewPageImpl();

 protected:
  // Filled by the concrete manager at start-up (main thread only).
  static boost::shared_ptr<AppManagerBase> mAppManagerSingletonSelf;

 private:
  AbortOperationCheck abortAllOperations_;
};

// How all code reaches the application manager: AppManagerBase::Singleton().
boost::shared_ptr<AppManagerBase> AppManager();

}  // namespace ZEV
