#include "synccontrol/SynchronizationEngine.h"

#include <atomic>

#include "events/NullFileSynchronizationStatusListener.h"
#include "filesync/IFileSynchronizationDelegate.h"
#include "filesync/IFolderSynchronizationDelegate.h"
#include "filesync/SyncEngineExceptionHandler.h"
#include "foundation/AutoPool.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/IAbortOperationCheck.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/IFileSynchronizationContext.h"
#include "localmodel/hierarchy/IServerRewindState.h"
#include "synccontrol/FolderTreeRelease.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

namespace {

constexpr const wchar_t* kSynchronizeAllSignature =
    L"virtual bool ZEV::SynchronizationEngine::SynchronizeAll(bool, bool)";

// The server's refusal of a change list from an unknown, malformed or forgotten revision.
constexpr unsigned int kRevisionRefusedErrorCode = 16020;

bool BoolPreference(const wchar_t* key) {
  return IPreferences::Instance()->GetBoolSetting(key, true);
}

// The process-wide delta setting; initialised by the first pass that reaches it.
std::atomic<bool>& UseDeltasSetting() {
  static std::atomic<bool> useDeltas(BoolPreference(L"UseDeltasOnStartup"));
  return useDeltas;
}

}  // namespace

boost::shared_ptr<IFileSynchronizationStatusListener>
GetDefaultFileSynchronizationStatusListener() {
  static const boost::shared_ptr<IFileSynchronizationStatusListener> listener(
      new NullFileSynchronizationStatusListener);
  return listener;
}

SynchronizationEngine::SynchronizationEngine(boost::shared_ptr<IFileSynchronizationContext> context)
    : SynchronizationContext(std::move(context)) {
  boost::shared_ptr<ILocalFileHierarchy> local = SynchronizationContext->GetLocalFolders();
  boost::shared_ptr<IFileHierarchy> remote = SynchronizationContext->GetRemoteFolders();
  boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate =
      SynchronizationContext->GetFolderSynchronizationDelegate();
  boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate =
      SynchronizationContext->GetFileSynchronizationDelegate();
  Initialize(local, remote, folderDelegate, fileDelegate);
}

SynchronizationEngine::~SynchronizationEngine() = default;

void SynchronizationEngine::Initialize(
    boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
    boost::shared_ptr<IFileHierarchy> remoteHierarchy,
    boost::shared_ptr<IFolderSynchronizationDelegate> folderDelegate,
    boost::shared_ptr<IFileSynchronizationDelegate> fileDelegate) {
  LocalHierarchy = std::move(localHierarchy);
  RemoteHierarchy = std::move(remoteHierarchy);
  FolderDelegate = std::move(folderDelegate);
  FileDelegate = std::move(fileDelegate);
  StatusListener = GetDefaultFileSynchronizationStatusListener();
  // One handler for the pass, shared by both delegates, so that its count of HTTP 500 answers
  // covers the whole pass.
  ExceptionHandler.reset(new SyncEngineExceptionHandler(StatusListener));
  FolderDelegate->SetStatusListener(StatusListener);
  FolderDelegate->SetExceptionHandler(ExceptionHandler);
  if (FileDelegate) {
    FileDelegate->SetStatusListener(StatusListener);
    FileDelegate->SetExceptionHandler(ExceptionHandler);
  }
}

boost::shared_ptr<IAbortOperationCheck> SynchronizationEngine::GetAbortCheck() {
  return AbortCheck;
}

void SynchronizationEngine::SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> abortCheck) {
  AbortCheck = std::move(abortCheck);
  FolderDelegate->SetAbortCheck(AbortCheck);
  if (FileDelegate) {
    FileDelegate->SetAbortCheck(AbortCheck);
  }
}

void SynchronizationEngine::SetStatusListener(
    boost::shared_ptr<IFileSynchronizationStatusListener> listener) {
  StatusListener = listener ? std::move(listener) : GetDefaultFileSynchronizationStatusListener();
  FolderDelegate->SetStatusListener(StatusListener);
  // The file delegate hands the listener on to its exception handler, this pass's handler.
  if (FileDelegate) {
    FileDelegate->SetStatusListener(StatusListener);
  }
}

boost::shared_ptr<IFileSynchronizationStatusListener> SynchronizationEngine::GetStatusListener() {
  return StatusListener;
}

bool SynchronizationEngine::SynchronizeAll(bool forceFull, bool syncRequested) {
  StackAutoPool pool;
  // Every row raises its event first, then logs, then rethrows the same object. The order
  // matters: an authentication failure is a ServerException, and both time-outs and connection
  // failures are InternetExceptions.
  try {
    return RunPass(forceFull, syncRequested);
  } catch (const AuthenticationFailedException&) {
    StatusListener->OnAuthenticationFailure();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"SynchronizationEngine::SynchronizeAll: Authentication failure");
    throw;
  } catch (const OperationAbortedException&) {
    StatusListener->OnSynchronizationCancelled();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"SynchronizationEngine::SynchronizeAll: Synchronization aborted!");
    throw;
  } catch (const InternetTimeout&) {
    StatusListener->OnInternetTimeoutException();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"SynchronizationEngine::SynchronizeAll: InternetTimeoutException");
    throw;
  } catch (const InternetConnectionFailure&) {
    StatusListener->OnInternetConnectionFailure();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"SynchronizationEngine::SynchronizeAll: InternetConnectionFailure");
    throw;
  } catch (const InternetException&) {
    StatusListener->OnInternetConnectionFailure();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"SynchronizationEngine::SynchronizeAll: InternetConnection");
    throw;
  } catch (const RestartSyncException&) {
    StatusListener->OnSynchronizationWillRestart();
    throw;
  } catch (const ConfigurationException& e) {
    StatusListener->OnSynchronizationAbort(e);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Configuration exception in " << kSynchronizeAllSignature << e);
    throw;
  } catch (const ApplicationException& e) {
    StatusListener->OnSynchronizationAbort(e);
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Application  exception in " << kSynchronizeAllSignature << e);
    throw;
  } catch (const std::exception& e) {
    StatusListener->OnSynchronizationAbort(e);
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"Standard exception in " << kSynchronizeAllSignature << e);
    throw;
  }
}

bool SynchronizationEngine::RunPass(bool forceFull, bool syncRequested) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Synchronizing All");

  // A missing or damaged workspace ends the pass before anything is read. A missing root
  // counts as acceptable here; the local update refuses it below, before any analysis could
  // take its absence for deletions.
  const IConfiguration::Status status = IConfiguration::SafeGetWorkspaceStatus();
  if (!IConfiguration::IsAcceptableWorkspaceStatus(status)) {
    throw ConfigurationException(status);
  }

  StatusListener->OnSynchronizationStart(syncRequested);
  if (FileDelegate) {
    FileDelegate->RecallLastPasses();
  }
  std::atomic<bool>& useDeltasSetting = UseDeltasSetting();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               (useDeltasSetting ? L"Retrieving workspace deltas from server"
                                 : L"Retrieving all workspace contents from server"));
  StatusListener->OnSyncAnalysisStart();
  const bool useDeltas = useDeltasSetting && !forceFull;

  ExceptionGenerator::Instance()->GenException(kGenUpdateRemoteWorkspace, L"");
  UpdateRemoteHierarchy(useDeltas);
  ExceptionGenerator::Instance()->GenException(kGenUpdateLocalWorkspace, L"");
  LocalHierarchy->Update(AbortCheck.get(), useDeltas);
  StatusListener->OnSynchronizationConnectedToServer();
  useDeltasSetting = BoolPreference(L"UseDeltas");
  IServerRewindState* const rewind = dynamic_cast<IServerRewindState*>(RemoteHierarchy.get());
  const bool serverWentBack = rewind != nullptr && rewind->IsWorkspaceRewound();
  if (serverWentBack) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"The server went back to an older state: what it lost is sent up again and "
                 L"the newer local versions go up over its older ones");
  }
  FolderDelegate->SetServerWentBack(serverWentBack);
  if (FileDelegate) {
    FileDelegate->SetServerWentBack(serverWentBack);
  }

  FolderPath folders = FolderDelegate->AnalyzeFolders();
  const FolderTreeRelease release(folders);
  if (forceFull && FileDelegate) {
    SynchronizationContext->GetFileTransferStrategy()->ResetFileTracking();
  }
  if (FileDelegate) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Analyzing files");
    // A pass that throws never ends here; the next one then reads everything.
    FileDelegate->BeginPass(forceFull);
    FileDelegate->AnalyzeFiles(folders);
  }
  StatusListener->OnSyncAnalysisComplete();

  bool result = true;
  // A file that a new folder replaces under its name leaves before the
  // folder is made.
  if (FileDelegate && !FileDelegate->DeleteFilesReplacedByFolders(folders)) {
    result = false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Synchronizing folders and subfolders");
  if (!FolderDelegate->SynchronizeFolderChanges(folders, 0)) {
    result = false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Synchronizing files");
  if (FileDelegate && !FileDelegate->SynchronizeFiles(folders)) {
    result = false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Synchronizing folder deletions and selective sync removals");
  if (!FolderDelegate->SynchronizeFolderDeletes(folders)) {
    result = false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"Committing folder selective sync changes");
  if (!FolderDelegate->SynchronizeFolderSelectCommits(folders)) {
    result = false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"finalizing synchronization");
  FolderDelegate->FinalizeSynchronization(folders);
  // Only a pass that carried out everything has put back what the server lost; until one has,
  // the next passes keep the local content too.
  if (serverWentBack && result) {
    rewind->SetWorkspaceRewound(false);
  }
  if (FileDelegate) {
    FileDelegate->EndPass(result);
  }
  LocalHierarchy->EndPass(result);
  StatusListener->OnSynchronizationComplete();
  return result;
}

void SynchronizationEngine::UpdateRemoteHierarchy(bool useDeltas) {
  try {
    RemoteHierarchy->Update(AbortCheck.get(), useDeltas);
  } catch (const AuthenticationFailedException&) {
    throw;
  } catch (const ServerException& e) {
    if (!useDeltas) {
      throw;
    }
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kServerAPI,
        L"Workspace deltas call failed. Falling back to full workspace sync: " << e.what());
    RemoteHierarchy->Update(AbortCheck.get(), false);
    // The server no longer knows the revision this installation recorded: the snapshot may lack
    // what that revision held, so its absences and versions prove nothing.
    if (e.GetTAPIErrorCode() == kRevisionRefusedErrorCode) {
      if (auto* rewind = dynamic_cast<IServerRewindState*>(RemoteHierarchy.get())) {
        rewind->SetWorkspaceRewound(true);
      }
    }
  }
}

}  // namespace ZEV
