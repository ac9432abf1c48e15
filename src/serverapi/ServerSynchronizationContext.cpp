/*
 * Wires the synchronisation parts of one session in dependency order: the two hierarchies, then
 * the optional strategy, then the database, then the delegates that take all of these. BuildParts
 * does this for the short constructor and for CreateNewContext, while the long constructor stores
 * the parts it is handed. The base class's members are filled last, so they stay as they were when
 * a constructor throws halfway.
 */
#include "serverapi/ServerSynchronizationContext.h"

#include "filesync/FileSynchronizationDelegate.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/IConfiguration.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/ServerFileHierarchy.h"

namespace ZEV {

namespace {

boost::shared_ptr<IConfiguration> Configuration() { return IConfiguration::RawFactory(); }

}  // namespace

ServerSynchronizationContext::ServerSynchronizationContext(
    boost::shared_ptr<ISynchronizationContextSession> session,
    TransferStrategyFactory strategyFactory)
    : OwningSession(std::move(session)), StrategyFactory(std::move(strategyFactory)) {
  BuildParts();
}

ServerSynchronizationContext::ServerSynchronizationContext(
    boost::shared_ptr<ISynchronizationContextSession> session,
    boost::shared_ptr<ILocalFileHierarchy> localFolders,
    boost::shared_ptr<IFileHierarchy> remoteFolders,
    boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
    boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate,
    boost::shared_ptr<IFileTransferStrategy> transferStrategy, unsigned long long defaultRetry,
    unsigned long long maxRetry, bool realTimeEvents, TransferStrategyFactory strategyFactory)
    : CommonSynchronizationContext(std::move(localFolders), std::move(remoteFolders),
                                   std::move(folderDelegate), std::move(fileDelegate),
                                   std::move(transferStrategy), defaultRetry, maxRetry,
                                   realTimeEvents),
      OwningSession(std::move(session)),
      StrategyFactory(std::move(strategyFactory)) {}

// This body runs before the base class's members are destroyed, so the context gives up its own
// reference to the session ahead of its parts. The session object goes only with its last owner.
ServerSynchronizationContext::~ServerSynchronizationContext() { OwningSession.reset(); }

void ServerSynchronizationContext::BuildParts() {
  boost::shared_ptr<LocalFileHierarchy> local(new LocalFileHierarchy(
      Configuration()->GetWorkspaceUserFolderspec(), Configuration()->GetLWVDatabasePath(),
      Configuration()->GetWorkspaceSynchronizationIDDatabaseFilespec(),
      Configuration()->GetWorkspaceTempFolderspec(), false));
  boost::shared_ptr<ServerFileHierarchy> server(new ServerFileHierarchy(
      Configuration()->GetServerHierarchyDatabaseFilespec(), OwningSession));
  boost::shared_ptr<IFileTransferStrategy> strategy;
  // Calling an empty std::function throws std::bad_function_call, hence the test. Without a
  // factory the file delegate below is given a null strategy.
  if (StrategyFactory) {
    strategy = StrategyFactory(Configuration()->GetServerHierarchyDatabaseFilespec(), OwningSession,
                               local, server);
  }
  // One database object per context, shared by its two delegates.
  boost::shared_ptr<SQLiteFileSynchronizationDatabase<IFileSynchronizationDatabase>> database(
      new SQLiteFileSynchronizationDatabase<IFileSynchronizationDatabase>(
          Configuration()->GetWorkspaceSynchronizationDatabaseFilespec()));
  boost::shared_ptr<FolderSynchronizationDelegate> folderDelegate(
      new FolderSynchronizationDelegate(local, server, database));
  // Built after the folder delegate because it takes that delegate as an argument; both must get
  // the same `local`, `server` and `database`.
  boost::shared_ptr<FileSynchronizationDelegate> fileDelegate(
      new FileSynchronizationDelegate(local, server, database, folderDelegate, strategy));
  LocalHierarchy = local;
  RemoteHierarchy = server;
  TransferStrategy = strategy;
  FolderDelegate = folderDelegate;
  FileDelegate = fileDelegate;
}

// A null session counts as signed out.
bool ServerSynchronizationContext::IsSynchronizationEnabled() {
  return OwningSession && OwningSession->IsLoggedIn();
}

boost::shared_ptr<IFileSynchronizationContext> ServerSynchronizationContext::CreateNewContext() {
  // The long constructor is used because it alone carries the retry and real-time settings over.
  // Its five parts are null here, so the object is unusable until BuildParts has run.
  boost::shared_ptr<ServerSynchronizationContext> fresh(new ServerSynchronizationContext(
      OwningSession, nullptr, nullptr, nullptr, nullptr, nullptr, DefaultRetryTimeOut,
      MaxRetryTimeOut, RealTimeEventsEnabled, StrategyFactory));
  fresh->BuildParts();
  return fresh;
}

}  // namespace ZEV
