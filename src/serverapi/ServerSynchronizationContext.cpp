#include "serverapi/ServerSynchronizationContext.h"

#include <random>

#include "filesync/FileSynchronizationDelegate.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/LocalFileHierarchy.h"
#include "serverapi/ServerFileHierarchy.h"

namespace ZEV {

namespace {

boost::shared_ptr<IConfiguration> Configuration() { return IConfiguration::RawFactory(); }

std::wstring DurationText(unsigned long long ms) {
  return std::to_wstring(ms / 60000) + L":" + std::to_wstring((ms / 1000) % 60) + L":" +
         std::to_wstring(ms % 1000);
}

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
    : LocalFolders(std::move(localFolders)),
      RemoteFolders(std::move(remoteFolders)),
      FolderDelegate(std::move(folderDelegate)),
      FileDelegate(std::move(fileDelegate)),
      TransferStrategy(std::move(transferStrategy)),
      RetryTimeOut(defaultRetry),
      DefaultRetryTimeOut(defaultRetry),
      MaxRetryTimeOut(maxRetry),
      RealTimeEventsEnabled(realTimeEvents),
      OwningSession(std::move(session)),
      StrategyFactory(std::move(strategyFactory)) {}

ServerSynchronizationContext::~ServerSynchronizationContext() { OwningSession.reset(); }

void ServerSynchronizationContext::BuildParts() {
  boost::shared_ptr<LocalFileHierarchy> local(new LocalFileHierarchy(
      Configuration()->GetWorkspaceUserFolderspec(), Configuration()->GetLWVDatabasePath(),
      Configuration()->GetWorkspaceSynchronizationIDDatabaseFilespec(),
      Configuration()->GetWorkspaceTempFolderspec(), false));
  boost::shared_ptr<ServerFileHierarchy> server(new ServerFileHierarchy(
      Configuration()->GetServerHierarchyDatabaseFilespec(), OwningSession));
  boost::shared_ptr<IFileTransferStrategy> strategy;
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
  boost::shared_ptr<FileSynchronizationDelegate> fileDelegate(
      new FileSynchronizationDelegate(local, server, database, folderDelegate, strategy));
  LocalFolders = local;
  RemoteFolders = server;
  TransferStrategy = strategy;
  FolderDelegate = folderDelegate;
  FileDelegate = fileDelegate;
}

boost::shared_ptr<ILocalFileHierarchy> ServerSynchronizationContext::GetLocalFolders() {
  return LocalFolders;
}
boost::shared_ptr<IFileHierarchy> ServerSynchronizationContext::GetRemoteFolders() {
  return RemoteFolders;
}
boost::shared_ptr<IFolderSynchronizationDelegate>
ServerSynchronizationContext::GetFolderSynchronizationDelegate() {
  return FolderDelegate;
}
boost::shared_ptr<IFileSynchronizationDelegate>
ServerSynchronizationContext::GetFileSynchronizationDelegate() {
  return FileDelegate;
}
boost::shared_ptr<IFileTransferStrategy> ServerSynchronizationContext::GetFileTransferStrategy() {
  return TransferStrategy;
}
bool ServerSynchronizationContext::IsRealTimeEventsEnabled() { return RealTimeEventsEnabled; }

bool ServerSynchronizationContext::IsSynchronizationEnabled() {
  return OwningSession && OwningSession->IsLoggedIn();
}

boost::shared_ptr<IFileSynchronizationContext> ServerSynchronizationContext::CreateNewContext() {
  boost::shared_ptr<ServerSynchronizationContext> fresh(new ServerSynchronizationContext(
      OwningSession, nullptr, nullptr, nullptr, nullptr, nullptr, DefaultRetryTimeOut,
      MaxRetryTimeOut, RealTimeEventsEnabled, StrategyFactory));
  fresh->BuildParts();
  return fresh;
}

void ServerSynchronizationContext::SetDefaultRetryTimeOut(unsigned long long milliseconds) {
  DefaultRetryTimeOut = milliseconds;
  ResetRetryTimeOut();
}

void ServerSynchronizationContext::SetMaxRetryTimeOut(unsigned long long milliseconds) {
  MaxRetryTimeOut = milliseconds;
}

void ServerSynchronizationContext::DegradeRetryTimeOut() {
  if (RetryTimeOut == DefaultRetryTimeOut) {
    if (DefaultRetryTimeOut < MaxRetryTimeOut) {
      std::random_device seed;
      std::mt19937_64 generator(seed());
      RetryTimeOut = std::uniform_int_distribution<unsigned long long>(DefaultRetryTimeOut,
                                                                       MaxRetryTimeOut)(generator);
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Resetting sync interval to random value: " << DurationText(RetryTimeOut));
    } else {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"DegradeRetryTimeOut aborted. The default timeout is greater than max retry "
                   L"timeout.");
    }
  } else if (DefaultRetryTimeOut <= MaxRetryTimeOut) {
    RetryTimeOut = MaxRetryTimeOut;
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Resetting sync interval to max value: " << DurationText(MaxRetryTimeOut));
  } else {
    RetryTimeOut = DefaultRetryTimeOut;
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"Default timeout greater than max retry timeout. Degrading to default timeout: "
                     << DurationText(DefaultRetryTimeOut));
  }
}

void ServerSynchronizationContext::ResetRetryTimeOut() {
  if (RetryTimeOut != DefaultRetryTimeOut) {
    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
        L"Resetting sync interval to default value: " << DurationText(DefaultRetryTimeOut));
    RetryTimeOut = DefaultRetryTimeOut;
  }
}

unsigned long long ServerSynchronizationContext::GetRetryTimeOut() { return RetryTimeOut; }

}  // namespace ZEV
