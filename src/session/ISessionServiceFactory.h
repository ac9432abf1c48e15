#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class IFileSynchronizationStatusListener;
class IInitialLWVFolderPopulator;
class IOptionCallManager;
class ISessionSynchronizationContext;
class ISessionSynchronizationController;
class InitalLWVFolderPopulatorCallback;
class Session;

// Builds the services of the layers above the session that the session owns. The session
// calls each operation once, on the main thread, while it is built, in the order below.
// Failures propagate out of Session::CreateInstance.
class ISessionServiceFactory {
 public:
  virtual ~ISessionServiceFactory() = default;

  // The server calls of option management.
  virtual boost::shared_ptr<IOptionCallManager> CreateOptionCallManager(
      const boost::shared_ptr<Session>& session) = 0;
  virtual boost::shared_ptr<ISessionSynchronizationContext> CreateSynchronizationContext(
      const boost::shared_ptr<Session>& session) = 0;
  // The listener that logs server activity.
  virtual boost::shared_ptr<IFileSynchronizationStatusListener> CreateServerLogListener() = 0;
  // Its thread does not run yet.
  virtual boost::shared_ptr<ISessionSynchronizationController> CreateSynchronizationController(
      const boost::shared_ptr<ISessionSynchronizationContext>& context,
      const boost::shared_ptr<Session>& session) = 0;
  virtual boost::shared_ptr<IFileSynchronizationStatusListener> CreateStatisticsListener() = 0;
  // Idle until started.
  virtual boost::shared_ptr<IInitialLWVFolderPopulator> CreateInitialPopulator(
      const boost::shared_ptr<Session>& session,
      const boost::shared_ptr<ISessionSynchronizationContext>& context,
      const boost::shared_ptr<InitalLWVFolderPopulatorCallback>& callback) = 0;
};

}  // namespace ZEV
