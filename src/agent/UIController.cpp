/*
 * Runs the Linux agent from start to quit and routes the core's requests to windows, the desktop
 * and the update agent. Start prepares the folders, creates the session, attempts sign-in, then
 * registers the status listeners and starts the update agent; Stop undoes the running parts and
 * can be called when Start ended early. The listeners are made in the constructor, whereas the
 * session, folder information and update agent exist only once Start has reached them, so methods
 * that use these check for them first.
 */
#include "agent/UIController.h"

#include <sys/utsname.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "agent/IAgentAlerts.h"
#include "agent/IAgentWindowFlows.h"
#include "agent/IAutoUpdateWindow.h"
#include "agent/StartupProblem.h"
#include "agent/UpdateNotificationListener.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/notify/NotificationSynchronizationStatusListener.h"
#include "agent/notify/RecentlyAddedFoldersController.h"
#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "agent/tray/StatusArea.h"
#include "agent/update/IAutoUpdateAgent.h"
#include "agent/update/UpdateInstaller.h"
#include "events/ShellSynchronizationStatusListener.h"
#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionManagement.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/desktop/LinuxIntegrationUtils.h"
#include "serverapi/localview/FolderSyncInfo.h"
#include "session/ISessionSynchronizationController.h"
#include "session/Session.h"

#ifndef ZEV_VERSION
#define ZEV_VERSION "0.0.0"
#endif

namespace ZEV {
namespace {

// Qt knows the program's path only once an application object exists; before that the link in
// /proc gives it.
std::wstring ProgramPath() {
  const QString program = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::applicationFilePath()
                              : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return program.toStdWString();
}

std::wstring MachineName() {
  utsname names{};
  return uname(&names) == 0 ? UTF8ToWide(names.machine) : std::wstring(L"unknown");
}

long LocalUTCOffsetSeconds() {
  // localtime_r is not required to read the time zone setting itself, so tzset does it first. The
  // offset is positive east of UTC.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

}  // namespace

UIController::UIController(Parts parts)
    : mParts(std::move(parts)), mOpener(boost::make_shared<DesktopOpener>()) {
  // The defaults are written only where no value exists, so a user's stored false survives later
  // starts.
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (!preferences->SettingExists(L"RemAddrAndPwd")) {
    preferences->SetSetting(L"RemAddrAndPwd", true);
  }
  if (!preferences->SettingExists(L"AutoSignIn")) {
    preferences->SetSetting(L"AutoSignIn", true);
  }
  mNotificationListener = boost::make_shared<NotificationSynchronizationStatusListener>();
  mShellStatusCache = boost::make_shared<ShellSynchronizationStatusListener>();
  mTrayListener =
      boost::make_shared<SystemTraySynchronizationListener>(boost::make_shared<StatusArea>());
}

UIController::~UIController() = default;

void UIController::CreateController(const Parts& parts) {
  // The lambda holds its own copy of the parts, so it does not depend on the caller's object
  // staying alive.
  CreateControllerCommon([parts] { return boost::make_shared<UIController>(parts); });
}

boost::shared_ptr<UIController> UIController::Instance() {
  // The cast gives an empty pointer both when there is no controller and when the installed one is
  // of another type.
  return boost::dynamic_pointer_cast<UIController>(InstanceCommon());
}

boost::shared_ptr<UIController> UIController::Managed() {
  // This goes through the application manager, so one must be installed, and an empty result
  // becomes an exception; Instance reads the singleton directly and returns empty instead.
  const boost::shared_ptr<UIController> controller =
      boost::dynamic_pointer_cast<UIController>(AppManager()->GetUIController());
  if (!controller) {
    throw ApplicationException("UIController requested before subsystem initialized");
  }
  return controller;
}

std::wstring UIController::UTCOffsetText(long seconds) {
  char text[32];
  // For -12600 the division gives -3, printed as "-03", and the remainder is -1800, whose absolute
  // value gives "1800": the text is "-031800". Without labs a second minus sign would appear in
  // the middle. The second part counts seconds, not minutes.
  std::snprintf(text, sizeof text, "%03ld%02ld", seconds / 3600, std::labs(seconds % 3600));
  return UTF8ToWide(text);
}

bool UIController::HasUploadFileSizeZeroError() const {
  return GetUploadFileSizeZeroCycleCount() > 0;
}

FolderStatus UIController::GetStatusForPath(const std::wstring& path) {
  // Start creates this object right after the session, so a question from the file manager can
  // arrive before it exists.
  if (!mFolderSyncInfo) {
    throw ApplicationException("UIController::GetStatusForPath before Start");
  }
  FolderStatus status;
  mFolderSyncInfo->GetFolderType(path, &status.folderType);
  mFolderSyncInfo->GetFolderOwner(path, &status.ownerType);
  mFolderSyncInfo->GetFolderShareType(path, &status.shareType);
  return status;
}

int UIController::GetSyncStateForPath(const std::wstring& path) {
  return mShellStatusCache->GetSyncState(path);
}

UIController::PathList UIController::GetChangedFiles() const {
  return mTrayListener ? mTrayListener->GetChangedFileList() : PathList();
}

std::wstring UIController::GetVersion() { return UTF8ToWide(ZEV_VERSION); }

void UIController::LogStartup() {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, std::wstring(50, L'='));
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
               L"Application Path: " << ProgramPath() << L", (" << MachineName()
                                     << L")");
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, L"Linux statup. Version: " << GetVersion());
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup,
               L"UTC offset: " << UTCOffsetText(LocalUTCOffsetSeconds()));
  IConfiguration::LogPlatformInformation();
}

void UIController::Start() {
  // The validated configuration refuses while a folder is missing, so the folders to make
  // come from the raw one.
  const boost::shared_ptr<IConfiguration> configuration = IConfiguration::RawFactory();
  // Either call can throw StartupProblem out of Start. No session has been made by then, so a
  // later Stop returns at once.
  StartupProblem::CreateFolder(configuration->GetWorkspaceUserFolderspec());
  StartupProblem::CreatePrivateFolder(configuration->GetWorkspaceAdminFolderspec());

  // shared_from_this needs an object that a shared_ptr already owns, so this step cannot move into
  // the constructor.
  mSession = Session::CreateInstance(shared_from_this(), mParts.serviceFactory);
  mFolderSyncInfo = boost::make_shared<FolderSyncInfo>();

  // Without a server address start-up ends here, after the session exists but before sign-in,
  // listeners and update agent. Stop therefore has to cope with an empty mUpdateAgent.
  if (mSession->WSServerBase().empty()) {
    mParts.alerts->ShowMisconfigured();
    return;
  }

  // Each is added once: an entry the user removes later is not added again.
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  // The flag is stored after the entry is added, so an exception while adding leaves it unset and
  // the next start tries again.
  if (!preferences->GetBoolSetting(L"hasInstalledSidebar", false)) {
    LinuxIntegrationUtils::addPathToSidebar(configuration->GetWorkspaceUserFolderspec(),
                                            L"Tarnwick");
    preferences->SetSetting(L"hasInstalledSidebar", true);
  }
  if (!preferences->GetBoolSetting(L"hasInstalledUserLoginItem", false)) {
    UpdateInstaller::Environment running = UpdateInstaller::Environment::ForThisProcess();
    // The login entry gets the path LaunchPath derives from this environment, which may differ
    // from the running program's own path.
    running.program = WideToUTF8(ProgramPath());
    LinuxIntegrationUtils::addPathToLoginItems(UTF8ToWide(UpdateInstaller::LaunchPath(running)),
                                               L"Tarnwick Desktop App");
    preferences->SetSetting(L"hasInstalledUserLoginItem", true);
  }

  AppManager()->ShowWhatsNewPage();

  // A sign-in that throws is only logged. Start-up goes on, so the listeners are still registered
  // and the update agent still runs for a user who is not signed in.
  try {
    DoLogin();
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup,
                 L"Do Login throw an exception " << UTF8ToWide(e.what()));
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"Do Login throw unknown exception");
  }

  if (const boost::shared_ptr<ISessionSynchronizationController> controller =
          mSession->GetSyncController()) {
    // Stop removes these same three objects, so a listener added here needs a matching removal
    // there.
    controller->AddStatusListener(mNotificationListener);
    controller->AddStatusListener(mShellStatusCache);
    controller->AddStatusListener(mTrayListener);
  }
  mUpdateAgent = mParts.updateAgentFactory ? mParts.updateAgentFactory(mSession)
                                           : IAutoUpdateAgent::CreateUpdateAgent(mSession);
  // The listener is set before the agent starts, so it is already in place for the first update
  // found.
  mUpdateAgent->SetUpdateNotification(
      boost::make_shared<UpdateNotificationListener>(boost::make_shared<StatusArea>()));
  mUpdateAgent->Start();
  RecentlyAddedFoldersController::Instance()->Start();
}

void UIController::Stop() {
  // Start has not created a session, so there is nothing to stop.
  if (!mSession) {
    return;
  }
  RecentlyAddedFoldersController::Instance()->Stop();
  // The session stops while the status listeners are still registered, so they can receive what it
  // reports on the way down; they are removed at the end.
  mSession->Stop();
  if (mUpdateAgent) {
    mUpdateAgent->Stop();
  }
  // The prompt goes with the agent.
  mUpdateWindow.reset();
  if (const boost::shared_ptr<ISessionSynchronizationController> controller =
          mSession->GetSyncController()) {
    controller->RemoveStatusListener(mNotificationListener);
    controller->RemoveStatusListener(mShellStatusCache);
    controller->RemoveStatusListener(mTrayListener);
  }
}

void UIController::RefreshApplicationIcon() {
  // The delegate can be absent, in which case there is no icon to refresh.
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->RefreshState();
  }
}

void UIController::ShowWorkspaceRootFolder() {
  mOpener->ShowFolder(WideToUTF8(AppManager()->GetConfiguration()->GetWorkspaceUserFolderspec()));
}

void UIController::ShowWorkspaceFolder(const std::wstring& path) {
  mOpener->ShowFolder(WideToUTF8(path));
}

void UIController::RevealWorkspaceFile(const std::wstring& path) {
  mOpener->RevealItem(WideToUTF8(path));
}

void UIController::ShowFileSystemFolder(const std::wstring& path) {
  mOpener->ShowFolder(WideToUTF8(path));
}

void UIController::DisplayURLInBrowser(const std::wstring& url) {
  mOpener->OpenLink(WideToUTF8(url));
}

void UIController::OnSignInStatusChange(int status) {
  // The signed-in state is recorded only for kSignedIn and only with a session that has options.
  // The delegate below is told of every status, including sign-out and failures.
  if (status == kSignedIn && mSession) {
    if (const boost::shared_ptr<OptionManagement> options = mSession->GetOptions()) {
      options->SetSignedInState(true);
    }
  }
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->OnSignInStatusChange(status);
  }
}

void UIController::OnWorkspaceConfigurationError(IConfiguration::Status status) {
  // Only an administration folder left without its user folder ends the agent; any other status
  // returns without an alert or a log entry.
  if (status != IConfiguration::AdminFolderWithoutUserFolder) {
    return;
  }
  // The alert comes before Exit so that the user learns why the agent is ending.
  mParts.alerts->ShowWorkspaceVanished();
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kStartup,
               L"UIController::OnWorkspaceConfigurationError" << static_cast<int>(status));
  Exit();
}

void UIController::LWVSetupComplete() {
  WithWindowFlows(L"UIController::LWVSetupComplete",
                  [](IAgentWindowFlows& flows) { flows.LWVSetupComplete(); });
}

void UIController::LWVSetupConnectionError() {
  WithWindowFlows(L"UIController::LWVSetupConnectionError",
                  [](IAgentWindowFlows& flows) { flows.LWVSetupConnectionError(); });
}

void UIController::LWVSetupError() {
  WithWindowFlows(L"UIController::LWVSetupError",
                  [](IAgentWindowFlows& flows) { flows.LWVSetupError(); });
}

boost::shared_ptr<ILoginUXInterface> UIController::CreateLoginUX() {
  // Without a factory the caller receives an empty pointer and has to handle it as having no login
  // window.
  return mParts.loginWindowFactory ? mParts.loginWindowFactory()
                                   : boost::shared_ptr<ILoginUXInterface>();
}

void UIController::LoginWindowClosed() {
  WithWindowFlows(L"UIController::LoginWindowClosed",
                  [](IAgentWindowFlows& flows) { flows.LoginWindowClosed(); });
}

void UIController::ShowSelectFolderToSync() {
  WithWindowFlows(L"UIController::ShowSelectFolderToSync",
                  [](IAgentWindowFlows& flows) { flows.ShowSelectFolderToSync(); });
}

void UIController::ShowSelectiveSyncWindow(int state) {
  WithWindowFlows(L"UIController::ShowSelectiveSyncWindow",
                  [state](IAgentWindowFlows& flows) { flows.ShowSelectiveSyncWindow(state); });
}

void UIController::SelectFolderToSyncClosed(bool confirmed) {
  WithWindowFlows(L"UIController::SelectFolderToSyncClosed", [confirmed](IAgentWindowFlows& flows) {
    flows.SelectFolderToSyncClosed(confirmed);
  });
}

void UIController::ConnectionErrorEnd() {
  WithWindowFlows(L"UIController::ConnectionErrorEnd",
                  [](IAgentWindowFlows& flows) { flows.ConnectionErrorEnd(); });
}

void UIController::ShowTutorialWindow() {
  WithWindowFlows(L"UIController::ShowTutorialWindow",
                  [](IAgentWindowFlows& flows) { flows.ShowTutorialWindow(); });
}

void UIController::TutorialWindowClosed() {
  WithWindowFlows(L"UIController::TutorialWindowClosed",
                  [](IAgentWindowFlows& flows) { flows.TutorialWindowClosed(); });
}

// The common path for the window calls: the name is logged even when no flows were given, so the
// log shows that the core asked. The callback runs before this returns, on the caller's thread.
void UIController::WithWindowFlows(const wchar_t* name,
                                   const std::function<void(IAgentWindowFlows&)>& call) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, name);
  if (mParts.windowFlows) {
    call(*mParts.windowFlows);
  }
}

void UIController::DoInstallUpdatePrompt() {
  if (!mUpdateAgent) {
    return;
  }
  const bool mandatory = mUpdateAgent->IsMandatory();
  // This block must stay ahead of the open-prompt check. If a mandatory update is found while an
  // optional one's prompt is open, the early return below would otherwise leave synchronisation
  // running.
  if (mandatory && mSession) {
    mSession->SetStartSyncOnLogin(false);
    mSession->Stop();
  }
  if (mUpdateWindow) {
    return;
  }
  if (!mParts.updateWindowFactory) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUpdate, L"An update is available; no prompt to show");
    return;
  }
  // The stored pointer is what marks a prompt as open, so repeated notifications return above
  // until DoInstallUpdatePromptClosed clears it.
  mUpdateWindow = mParts.updateWindowFactory();
  // The texts and the install route are set only after run returns, so run has to show the window
  // without waiting for it to close.
  mUpdateWindow->run();
  mUpdateWindow->setHelpAndReleaseNotesLocation(mUpdateAgent->GetUpdateReleaseNotesURL());
  mUpdateWindow->setUpdateMessageAndManditory(mUpdateAgent->GetUpdateDescription(), mandatory);
  mUpdateWindow->setInstallRoute(mUpdateAgent->GetInstallRoute());
}

void UIController::DoInstallUpdatePromptClosed() { mUpdateWindow.reset(); }

void UIController::DoInstallUpdate() {
  // The order matters: InstallUpdate runs first, and IsMandatory is asked only if it returned
  // false. An optional update that fails therefore leaves the agent running, while a failed
  // mandatory one still reaches Exit.
  if (mUpdateAgent && (mUpdateAgent->InstallUpdate() || mUpdateAgent->IsMandatory())) {
    Exit();
  }
}

}  // namespace ZEV
