#pragma once

#include "session/ISessionServiceFactory.h"

namespace ZEV {

// The services a signed-in session runs on: option calls to the server, the synchronisation
// context with the resumable transfer strategy, the activity log and statistics listeners, the
// synchronisation controller and the first-run population of the workspace view.
//
// Thread contract: no state; the session calls it on the main thread while it is built.
class SessionServiceFactory : public ISessionServiceFactory {
 public:
  boost::shared_ptr<IOptionCallManager> CreateOptionCallManager(
      const boost::shared_ptr<Session>& session) override;
  boost::shared_ptr<ISessionSynchronizationContext> CreateSynchronizationContext(
      const boost::shared_ptr<Session>& session) override;
  boost::shared_ptr<IFileSynchronizationStatusListener> CreateServerLogListener() override;
  boost::shared_ptr<ISessionSynchronizationController> CreateSynchronizationController(
      const boost::shared_ptr<ISessionSynchronizationContext>& context,
      const boost::shared_ptr<Session>& session) override;
  boost::shared_ptr<IFileSynchronizationStatusListener> CreateStatisticsListener() override;
  boost::shared_ptr<IInitialLWVFolderPopulator> CreateInitialPopulator(
      const boost::shared_ptr<Session>& session,
      const boost::shared_ptr<ISessionSynchronizationContext>& context,
      const boost::shared_ptr<InitalLWVFolderPopulatorCallback>& callback) override;
};

}  // namespace ZEV
