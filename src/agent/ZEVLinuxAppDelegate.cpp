#include "agent/ZEVLinuxAppDelegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <boost/make_shared.hpp>
#include <functional>

#include "agent/Bootstrapper.h"
#include "agent/IAgentAlerts.h"
#include "agent/LinuxMigration.h"
#include "agent/StartupProblem.h"
#include "agent/UIController.h"
#include "agent/extension/ZEVPearlServices.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/OverLimitChecker.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/UIControllerTrayServices.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/LinuxConfigurationEra1.h"
#include "platform/configuration/LinuxConfigurationEra2.h"
#include "platform/desktop/FolderIcon.h"
#include "platform/desktop/ShippedFiles.h"
#include "platform/settings/PosixFiles.h"
#include "session/LoginController.h"
#include "session/Session.h"

namespace ZEV {

ZEVLinuxAppDelegate* ZEVLinuxAppDelegate::sShared = nullptr;
QPointer<QWidget> ZEVLinuxAppDelegate::sSpecialUpgradeWindow;

ZEVLinuxAppDelegate::ZEVLinuxAppDelegate(Bootstrapper& bootstrapper,
                                         boost::shared_ptr<IAgentAlerts> alerts)
    : mBootstrapper(bootstrapper),
      mAlerts(std::move(alerts)),
      mStatusItem(new StatusItem(boost::make_shared<UIControllerTrayServices>())) {
  sShared = this;
  mClawToFrontTimer.setSingleShot(true);
  mClawToFrontTimer.setInterval(2000);
  connect(&mClawToFrontTimer, &QTimer::timeout, this, &ZEVLinuxAppDelegate::timedClawToFront);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this,
            &ZEVLinuxAppDelegate::applicationWillTerminate);
  }
}

ZEVLinuxAppDelegate::~ZEVLinuxAppDelegate() {
  if (sShared == this) {
    sShared = nullptr;
  }
}

ZEVLinuxAppDelegate* ZEVLinuxAppDelegate::Shared() { return sShared; }

bool ZEVLinuxAppDelegate::applicationDidFinishLaunching() {
  NotificationUX::InitNotificationUX();
  // The file-state observers join the launch with their part.

  // A migration cut short looks to the workspace check like a workspace folder gone missing,
  // whose repair would delete the moved databases; it completes first, and the check then
  // sees the layout it leaves.
  const bool cutShort = LinuxMigration::IsCutShort();
  if (cutShort && !MigrateFormerLayout()) {
    return false;
  }
  try {
    if (!canContinueAfterWorkspaceProblemOnStartup(IConfiguration::SafeGetWorkspaceStatus())) {
      QuitApplicaiton(0);
      return false;
    }
  } catch (const ConfigurationException&) {
    // The status could not be read; the UI controller's start makes the folders.
  } catch (const StartupProblem& problem) {
    FailStartup(problem.Folder(), problem.Reason());
    return false;
  }
  if (!cutShort && !MigrateFormerLayout()) {
    return false;
  }

  const bool started = LaunchStep([this] {
    mBootstrapper.StartApplication();
    const boost::shared_ptr<UIController> ui = UIController::Managed();
    ui->OnSignInStatusChange(UIController::kSignedOut);
    ui->Start();
  });
  if (!started) {
    return false;
  }
  setIconForZEVFolder();
  OverLimitChecker::CheckForOverLimit();
  connect(&mOverLimitTimer, &QTimer::timeout, [] { OverLimitChecker::CheckForOverLimit(); });
  mOverLimitTimer.start(120 * 1000);
  try {
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    const boost::shared_ptr<IAgentAlerts> alerts = mAlerts;
    ZEVPearlServices::checkInstallation(
        ZEVPearlServices::Places::ForUser(ZEVPearlServices::ShippedFolderBeside(programFolder),
                                          programFolder),
        [alerts] { return alerts->AskRestartFileManager(); });
  } catch (const std::exception& e) {
    // Without the extension the agent still syncs; the next launch tries again.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"File manager extension not checked: " << e);
  }
  // The file manager's service joins here with its part.
  return true;
}

bool ZEVLinuxAppDelegate::MigrateFormerLayout() {
  return LaunchStep([] {
    LinuxMigration migration;
    if (!migration.CheckForMigration()) {
      throw StartupProblem(migration.FailedFolder(), migration.FailureReason());
    }
  });
}

bool ZEVLinuxAppDelegate::LaunchStep(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const StartupProblem& problem) {
    FailStartup(problem.Folder(), problem.Reason());
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"Start-up failed: " << e);
    FailStartup(std::wstring(), UTF8ToWide(e.what()));
  }
  return false;
}

void ZEVLinuxAppDelegate::setIconForZEVFolder() {
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
  // Resolved, so that the file manager keeps a plain path to the image.
  const std::string image = ResolvedPath(ShippedFiles::Beside(programFolder, "folder.png"));
  if (image.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup,
                 L"Folder icon not set: no folder.png shipped beside "
                     << UTF8ToWide(programFolder));
    return;
  }
  try {
    FolderIcon::SetCustomIcon(
        WideToUTF8(AppManager()->GetConfiguration()->GetWorkspaceUserFolderspec()), image);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup, L"Folder icon not set: " << e);
  }
}

void ZEVLinuxAppDelegate::FailStartup(const std::wstring& folder, const std::wstring& reason) {
  mAlerts->ShowStartupFailure(folder, reason);
  QuitApplicaiton(1);
}

bool ZEVLinuxAppDelegate::canContinueAfterWorkspaceProblemOnStartup(int status) {
  // A former layout still on disk is the one examined and repaired.
  LinuxConfigurationEra1 era1;
  LinuxConfigurationEra2 era2;
  IConfiguration& configuration =
      ZEVFS::FolderExists(era1.GetWorkspaceAdminFolderspec())
          ? static_cast<IConfiguration&>(era1)
          : static_cast<IConfiguration&>(era2);
  const auto workspaceStatus = static_cast<IConfiguration::Status>(status);
  if (IConfiguration::IsAcceptableWorkspaceStatus(workspaceStatus)) {
    if (workspaceStatus == IConfiguration::WorkspaceDoesNotExist) {
      StartupProblem::CreateFolder(configuration.GetWorkspaceUserFolderspec());
    }
    if (workspaceStatus == IConfiguration::WorkspaceDoesNotExist ||
        workspaceStatus == IConfiguration::UserFolderEmptyNoAdminFolder) {
      StartupProblem::CreatePrivateFolder(configuration.GetWorkspaceAdminFolderspec());
    }
    return true;
  }
  if (!mAlerts->AskWorkspaceRepair()) {
    return false;
  }
  StartupProblem::DeleteFolder(configuration.GetWorkspaceAdminFolderspec());
  StartupProblem::CreatePrivateFolder(configuration.GetWorkspaceAdminFolderspec());
  StartupProblem::CreateFolder(configuration.GetWorkspaceUserFolderspec());
  return true;
}

void ZEVLinuxAppDelegate::applicationWillTerminate() {
  mOverLimitTimer.stop();
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->Stop();
  }
  // A notification left on the desktop after the agent has gone could only be clicked into
  // nothing.
  NotificationManager::Instance()->CloseAllMessages();
  NotificationUX::ShutdownNotificationUX();
}

void ZEVLinuxAppDelegate::QuitApplicaiton(int exitStatus) {
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->Stop();
  }
  mQuitRequested = true;
  mExitStatus = exitStatus;
  QCoreApplication::exit(exitStatus);
}

bool ZEVLinuxAppDelegate::IsLoggedIn() const { return mStatusItem->IsLoggedIn(); }

bool ZEVLinuxAppDelegate::applicationShouldHandleReopen(bool) {
  if (IsLoggedIn()) {
    openWorkspaceFolder();
  } else {
    signIn();
  }
  return true;
}

void ZEVLinuxAppDelegate::OnSignInStatusChange(int status) {
  mStatusItem->OnSignInStatusChange(status);
}

void ZEVLinuxAppDelegate::RefreshState() { mStatusItem->RefreshState(); }

void ZEVLinuxAppDelegate::OnSynchronizationStarted() { mStatusItem->OnSynchronizationStarted(); }

void ZEVLinuxAppDelegate::OnSynchronizationFinished() { mStatusItem->OnSynchronizationFinished(); }

void ZEVLinuxAppDelegate::disableSigninMenuItem() { mStatusItem->disableSigninMenuItem(); }

void ZEVLinuxAppDelegate::openWorkspaceFolder() {
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->ShowWorkspaceRootFolder();
  }
}

void ZEVLinuxAppDelegate::signIn() {
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  const boost::shared_ptr<Session> session = ui ? ui->GetSession() : boost::shared_ptr<Session>();
  if (session) {
    session->GetConcreteLoginController()->RequestLoginWithCallback(
        true, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
        boost::function<void(ILoginController::LoginStatus)>());
  }
}

void ZEVLinuxAppDelegate::clawToFront() {
  // Linux has no window levels: "stays on top" stands in for the status-window level, and
  // being the active application for being the front process.
  const bool raised = QGuiApplication::applicationState() != Qt::ApplicationActive;
  if (raised) {
    if (ZEVLinuxAppDelegate* delegate = Shared()) {
      delegate->mClawToFrontTimer.start();
    }
  }
  LevelWindows(raised);
  if (QWidget* upgrade = sSpecialUpgradeWindow.data()) {
    upgrade->raise();
    upgrade->activateWindow();
  }
}

void ZEVLinuxAppDelegate::LevelWindows(bool raised) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Only the agent's own windows: a window the window manager never manages, such as Qt's
    // hidden tray-icon window embedded in an XEmbed tray, has no place in the stacking order,
    // and re-flagging it re-creates it outside its tray, which then shows a blank icon.
    if (window->windowType() != Qt::Window || !window->isVisible() ||
        window->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
      continue;
    }
    const bool onTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (raised && !onTop) {
      window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      window->show();
      window->raise();
      window->activateWindow();
    } else if (onTop) {
      window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
      window->show();
    }
  }
}

void ZEVLinuxAppDelegate::clawUpgradeToFront(QWidget* window) {
  sSpecialUpgradeWindow = window;
  clawToFront();
}

void ZEVLinuxAppDelegate::clearUpgradeWindow() { sSpecialUpgradeWindow = nullptr; }

void ZEVLinuxAppDelegate::timedClawToFront() {
  // Where the window manager refuses the agent the focus, the agent is still not active here;
  // raising again would flip the windows' level, re-creating them, every 2 seconds for as long
  // as one is open.
  LevelWindows(false);
}

}  // namespace ZEV
