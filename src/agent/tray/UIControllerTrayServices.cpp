/*
 * Forwards the tray's questions and commands to the objects of the running agent. The questions
 * return a plain value directly and have a fallback where the UI controller may be absent; an
 * exception in them goes on to the caller. Each command instead hands its work as a lambda to
 * Guarded, which runs it at once and logs what it throws. Commands on synchronisation reach their
 * target through SyncController, which may give null, so they test it first and otherwise end
 * without a log entry.
 */
#include "agent/tray/UIControllerTrayServices.h"

#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "agent/notify/OverLimitChecker.h"
#include "agent/notify/RecentlyAddedFoldersController.h"
#include "agent/tray/LogFileSender.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionManagement.h"
#include "session/ISessionSynchronizationController.h"
#include "session/SSOTokenRetrieval.h"
#include "session/Session.h"
#include "synccontrol/SynchronizationController.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace ZEV {
namespace {

// Runs a command; an exception is logged, never passed to the event loop.
template <class Command>
void Guarded(const wchar_t* name, Command command) {
  // Handlers are tried in order, so ApplicationException stands before the more general
  // std::exception, and the last one takes whatever else is thrown.
  try {
    command();
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kShell, L"Exception in " << name << L": " << e << L". ");
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kShell, L"Exception in " << name << L": " << e << L". ");
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kShell, L"Exception of unknown type in " << name);
  }
}

// Null when there is no UI controller or when it has no synchronisation controller yet; callers
// test the one result for both cases.
boost::shared_ptr<ISessionSynchronizationController> SyncController() {
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  return ui ? ui->GetSyncController() : boost::shared_ptr<ISessionSynchronizationController>();
}

}  // namespace

UIControllerTrayServices::UIControllerTrayServices() : mLogFileSender(new LogFileSender()) {}

// Defined here because the header only declares LogFileSender, and the unique_ptr needs the
// complete type to delete it.
UIControllerTrayServices::~UIControllerTrayServices() = default;

StatusFacts UIControllerTrayServices::ReadConditions() {
  StatusFacts facts;
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  if (!ui) {
    // Without a UI controller the caller gets default-constructed facts, not an error.
    return facts;
  }
  // The pause flag comes from the synchronisation controller, unlike the facts below, which the UI
  // controller answers. Each fact is a call of its own, and a field not assigned here keeps its
  // default.
  facts.paused = IsPaused();
  facts.synchronizing = ui->IsSynchronizing();
  facts.storageExceeded = ui->HasExceededAvailableStorage();
  facts.networkAvailable = ui->IsNetworkAvailable();
  facts.canConnect = ui->CanConnectToZEVWorkspaces();
  facts.fileSizeExceeded = ui->HasUploadFileSizeExceededError();
  facts.folderFolderLimit = ui->HasUploadFolderFolderLimitError();
  facts.folderFileLimit = ui->HasUploadFolderFileLimitError();
  facts.downloadAccessDenied = ui->HasDownloadAccessDeniedError();
  facts.synchronized = ui->IsSynchronized();
  return facts;
}

bool UIControllerTrayServices::IsPaused() {
  const boost::shared_ptr<ISessionSynchronizationController> controller = SyncController();
  // No controller counts as not paused.
  return controller && controller->IsPaused();
}

OptionInformation UIControllerTrayServices::Option(OptionType type) {
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  const boost::shared_ptr<OptionManagement> options =
      ui ? ui->GetOptions() : boost::shared_ptr<OptionManagement>();
  // When the options cannot be reached, the answer is an OptionInformation built from the type
  // alone, so the caller always gets an object for the type it asked about.
  return options ? options->GetOptionByType(type) : OptionInformation(type);
}

bool UIControllerTrayServices::CanUserUpgradeAccount() {
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  // Without a controller the answer is no.
  return ui && ui->CanUserUpgradeAccount();
}

// The status item asks while it is built, before the launch has made the controller.
std::wstring UIControllerTrayServices::Version() { return UIController::GetVersion(); }

void UIControllerTrayServices::Pause() {
  Guarded(L"UIControllerTrayServices::Pause", [] {
    if (const auto controller = SyncController()) {
      controller->Pause();
    }
  });
}

void UIControllerTrayServices::Resume() {
  Guarded(L"UIControllerTrayServices::Resume", [] {
    if (const auto controller = SyncController()) {
      controller->Resume(true);
    }
  });
}

void UIControllerTrayServices::DoSynchronize(bool userRequested) {
  Guarded(L"UIControllerTrayServices::DoSynchronize", [userRequested] {
    if (const auto controller = SyncController()) {
      controller->SynchronizeNow(userRequested);
    }
  });
}

void UIControllerTrayServices::FullSynchronizeNow() {
  Guarded(L"UIControllerTrayServices::FullSynchronizeNow", [] {
    // FullSynchronizeNow is called on the concrete SynchronizationController, so the interface
    // pointer is cast first. The cast gives null for a null pointer and for another implementation
    // of the interface, and the command then does nothing.
    if (const auto controller =
            boost::dynamic_pointer_cast<SynchronizationController>(SyncController())) {
      controller->FullSynchronizeNow();
    }
  });
}

void UIControllerTrayServices::DeleteTempFiles() {
  Guarded(L"UIControllerTrayServices::DeleteTempFiles", [] {
    if (const auto controller = SyncController()) {
      controller->DeleteTempFiles();
    }
  });
}

void UIControllerTrayServices::DoLogOut() {
  Guarded(L"UIControllerTrayServices::DoLogOut", [] {
    if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
      ui->DoLogOut();
    }
  });
}

void UIControllerTrayServices::SignIn() {
  Guarded(L"UIControllerTrayServices::SignIn", [] {
    // Signing in goes to the application delegate, as Quit does, so neither depends on a UI
    // controller being there.
    if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
      delegate->signIn();
    }
  });
}

void UIControllerTrayServices::Quit() {
  Guarded(L"UIControllerTrayServices::Quit", [] {
    if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
      delegate->QuitApplicaiton(0);
    }
  });
}

void UIControllerTrayServices::ShowWorkspaceRootFolder() {
  Guarded(L"UIControllerTrayServices::ShowWorkspaceRootFolder", [] {
    if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
      ui->ShowWorkspaceRootFolder();
    }
  });
}

void UIControllerTrayServices::ShowLogFolder() {
  Guarded(L"UIControllerTrayServices::ShowLogFolder", [] {
    if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
      // The path comes from a static call, but opening the folder still needs the UI controller.
      ui->ShowFileSystemFolder(IConfiguration::GetLogFolderspec());
    }
  });
}

void UIControllerTrayServices::ShowTempFolder() {
  Guarded(L"UIControllerTrayServices::ShowTempFolder", [] {
    if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
      // The temporary folder's path belongs to the configuration instance, which is reached
      // through the application manager and only once there is a controller to show the folder.
      ui->ShowFileSystemFolder(AppManager()->GetConfiguration()->GetWorkspaceTempFolderspec());
    }
  });
}

void UIControllerTrayServices::OpenLink(const std::wstring& link) {
  // Capturing by reference holds here because Guarded runs the lambda before it returns; work that
  // outlives the call would need a copy.
  Guarded(L"UIControllerTrayServices::OpenLink", [&link] {
    if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
      ui->DisplayURLInBrowser(link);
    }
  });
}

void UIControllerTrayServices::AddSingleSignOnToken(const std::wstring& link, LinkCallback done) {
  Guarded(L"UIControllerTrayServices::AddSingleSignOnToken", [&link, &done] {
    const boost::shared_ptr<UIController> ui = UIController::Instance();
    // With no UI controller a null session is passed on, and the request is still made. If the
    // call throws, Guarded logs it and nothing here calls done.
    SSOTokenRetrieval::Instance()->GetSSOToken(ui ? ui->GetSession() : boost::shared_ptr<Session>(),
                                               link, done);
  });
}

long UIControllerTrayServices::RecentlyAddedFolderCount() {
  // Converted to the long that the tray interface returns.
  return static_cast<long>(RecentlyAddedFoldersController::Instance()->GetFolderCount());
}

void UIControllerTrayServices::CheckForOverLimit() {
  Guarded(L"UIControllerTrayServices::CheckForOverLimit",
          [] { OverLimitChecker::CheckForOverLimit(); });
}

void UIControllerTrayServices::ShowTestNotification() {
  Guarded(L"UIControllerTrayServices::ShowTestNotification", [] {
    // The text is long on purpose, to exercise wrapping over several lines. The shared pointer
    // takes ownership of the new click handler at once.
    NotificationManager::Instance()->AddMessage(
        L"Test Message With a really long long long String that should be more than 1 line but "
        L"I want more than 3 lines to do another test",
        boost::shared_ptr<NotificationWindowOnClickHandler>(new OnNotificationClickOpenRootFolder),
        Immediate);
  });
}

void UIControllerTrayServices::SendLogFile() {
  Guarded(L"UIControllerTrayServices::SendLogFile", [this] {
    const boost::shared_ptr<UIController> ui = UIController::Instance();
    // The session is looked up for each request and is null without a UI controller. The sender is
    // a member, so it lives as long as this object and not just for the call.
    mLogFileSender->SendLogFile(ui ? ui->GetSession() : boost::shared_ptr<Session>());
  });
}

void UIControllerTrayServices::LogFileTransferTable(bool errors) {
  Guarded(L"UIControllerTrayServices::LogFileTransferTable", [errors] {
    // A database object made for this one command from the configured file path; it is destroyed
    // when the lambda ends, also when a dump throws.
    SQLiteFileTransferJobDatabase jobs(
        AppManager()->GetConfiguration()->GetWorkspaceFileJobDatabaseFilespec());
    if (errors) {
      jobs.DebugDumpErrors(true);
    } else {
      jobs.DebugDumpJobs(true);
    }
  });
}

void UIControllerTrayServices::RebuildWorkspace() {
  // Goes straight to the application manager, so it runs whether or not a UI controller exists.
  Guarded(L"UIControllerTrayServices::RebuildWorkspace", [] { AppManager()->RebuildWorkspace(); });
}

void UIControllerTrayServices::ShowSelectFolderToSync() {
  Guarded(L"UIControllerTrayServices::ShowSelectFolderToSync", [] {
    if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
      controller->ShowSelectFolderToSync();
    }
  });
}

void UIControllerTrayServices::ShowSelectiveSyncWindow(int state) {
  Guarded(L"UIControllerTrayServices::ShowSelectiveSyncWindow", [state] {
    if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
      controller->ShowSelectiveSyncWindow(state);
    }
  });
}

}  // namespace ZEV
