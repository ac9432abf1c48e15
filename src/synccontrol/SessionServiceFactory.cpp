/*
 * Builds the concrete services behind the session's interfaces; each call returns a new object and
 * the factory keeps none. The context has to be created first, because the controller and the
 * populator both take one and pass it through FileContextOf. The transfer strategy is made
 * indirectly: the context receives MakeTransferStrategy as a function to call.
 */
#include "synccontrol/SessionServiceFactory.h"

#include <boost/make_shared.hpp>
#include <stdexcept>

#include "serverapi/ServerSynchronizationStatusListener.h"
#include "serverapi/calls/ServerOptionCallManager.h"
#include "session/InitalLWVFolderPopulator.h"
#include "session/Session.h"
#include "statistics/StatsCollectionStatusListener.h"
#include "synccontrol/SessionControllerServices.h"
#include "synccontrol/SessionSynchronizationContext.h"
#include "synccontrol/SynchronizationController.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace ZEV {

namespace {

// Every context the factory hands out is one of its own; anything else is a wiring fault.
boost::shared_ptr<IFileSynchronizationContext> FileContextOf(
    const boost::shared_ptr<ISessionSynchronizationContext>& context) {
  // The cast goes down to the concrete class, which converts to the file context interface on
  // return. It shares ownership and copies nothing, so callers work on the very context they
  // passed. An empty context also casts to empty and throws below.
  const auto file = boost::dynamic_pointer_cast<SessionSynchronizationContext>(context);
  if (!file) {
    throw std::invalid_argument("SessionServiceFactory: not a session synchronisation context");
  }
  return file;
}

boost::shared_ptr<IFileTransferStrategy> MakeTransferStrategy(
    const std::wstring& serverDatabasePath,
    const boost::shared_ptr<ISynchronizationContextSession>& session,
    const boost::shared_ptr<ILocalFileHierarchy>& localFolders,
    const boost::shared_ptr<IFileHierarchy>& remoteFolders) {
  // The context's session interface is not enough for WorkspaceTransferAPI, which is given an
  // ILoginSession, so the session object must implement both. An empty session fails here as well.
  const auto login = boost::dynamic_pointer_cast<ILoginSession>(session);
  if (!login) {
    throw std::invalid_argument("SessionServiceFactory: the session cannot sign transfers");
  }
  return boost::make_shared<ResumableFileTransferStrategy>(
      serverDatabasePath, boost::make_shared<WorkspaceTransferAPI>(login), localFolders,
      remoteFolders);
}

}  // namespace

boost::shared_ptr<IOptionCallManager> SessionServiceFactory::CreateOptionCallManager(
    const boost::shared_ptr<Session>& session) {
  return boost::make_shared<ServerOptionCallManager>(session->GetCallManager());
}

boost::shared_ptr<ISessionSynchronizationContext>
SessionServiceFactory::CreateSynchronizationContext(const boost::shared_ptr<Session>& session) {
  // The function's address is passed, not a finished strategy, because it needs the local and
  // remote folders as arguments. A session that fails its cast therefore throws from that later
  // call, not from this expression.
  return boost::make_shared<SessionSynchronizationContext>(session, &MakeTransferStrategy);
}

boost::shared_ptr<IFileSynchronizationStatusListener>
SessionServiceFactory::CreateServerLogListener() {
  return boost::make_shared<ServerSynchronizationStatusListener>();
}

boost::shared_ptr<ISessionSynchronizationController>
SessionServiceFactory::CreateSynchronizationController(
    const boost::shared_ptr<ISessionSynchronizationContext>& context,
    const boost::shared_ptr<Session>& session) {
  // Constructing the controller already marks a LocalFileHierarchy as owned and may register
  // change listeners, but no thread runs until it is started. A context of the wrong type throws
  // before any of that happens.
  return boost::make_shared<SynchronizationController>(
      FileContextOf(context), boost::make_shared<SessionControllerServices>(session));
}

boost::shared_ptr<IFileSynchronizationStatusListener>
SessionServiceFactory::CreateStatisticsListener() {
  return boost::make_shared<StatsCollectionStatusListener>();
}

boost::shared_ptr<IInitialLWVFolderPopulator> SessionServiceFactory::CreateInitialPopulator(
    const boost::shared_ptr<Session>& session,
    const boost::shared_ptr<ISessionSynchronizationContext>& context,
    const boost::shared_ptr<InitalLWVFolderPopulatorCallback>& callback) {
  return boost::make_shared<InitalLWVFolderPopulator>(session, FileContextOf(context), callback);
}

}  // namespace ZEV
