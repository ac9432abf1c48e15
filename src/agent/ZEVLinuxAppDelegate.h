#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>

class QWidget;

namespace ZEV {

class Bootstrapper;
class IAgentAlerts;
class StartupProblem;
class StatusItem;

// The spine of the agent: the launch (workspace check, application manager, UI controller),
// termination, the quit command, reopening and bringing the agent to the front, and the
// migration of the former layout at launch, the status item in the tray with its menus (made
// with the delegate) and the over-limit checks (at launch, then every 120 seconds). The file
// manager's service attaches to it in the program's main.
//
// Thread contract: main thread only. One delegate per process; Shared() answers it while it
// lives.
class ZEVLinuxAppDelegate : public QObject {
  Q_OBJECT
 public:
  ZEVLinuxAppDelegate(Bootstrapper& bootstrapper, boost::shared_ptr<IAgentAlerts> alerts);
  ~ZEVLinuxAppDelegate() override;

  static ZEVLinuxAppDelegate* Shared();

  // The launch. False when it ended in a quit (refused repair: status 0; a failure that was
  // shown to the user, a failed migration among them: status 1).
  bool applicationDidFinishLaunching();
  // Creates missing folders or asks the user to repair; false means the agent must quit.
  // Throws StartupProblem when a folder cannot be created or deleted.
  bool canContinueAfterWorkspaceProblemOnStartup(int status);
  // Gives the workspace folder the agent's icon where the desktop keeps file metadata.
  void setIconForZEVFolder();
  // Connected to the application's aboutToQuit.
  void applicationWillTerminate();
  // The quit command: stops the UI controller, then ends the event loop with exitStatus.
  void QuitApplicaiton(int exitStatus = 0);
  // Another start of the agent handed over: open the workspace folder when signed in, else
  // ask for a sign-in.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);

  // Brings the agent's visible plain windows in front of other applications; when the agent
  // was not active a second pass 2 seconds later lets them go back to the normal level.
  static void clawToFront();
  static void clawUpgradeToFront(QWidget* window);
  static void clearUpgradeWindow();
  // The second pass: only lowers, whether the agent became active or not.
  void timedClawToFront();
  // Whether a second pass is still to come.
  bool IsClawToFrontPending() const { return mClawToFrontTimer.isActive(); }

  // From the UI controller: 1 signed in, 2 signed out.
  void OnSignInStatusChange(int status);
  // Redraws the status item.
  void RefreshState();
  // From the status area: a pass started working, a pass ended.
  void OnSynchronizationStarted();
  void OnSynchronizationFinished();
  // A mandatory update signed the user out: sign-ins are refused until the agent restarts.
  void disableSigninMenuItem();
  StatusItem& GetStatusItem() { return *mStatusItem; }
  void openWorkspaceFolder();
  void signIn();

  bool IsLoggedIn() const;
  // Whether QuitApplicaiton ran, and the status it asked for.
  bool QuitRequested() const { return mQuitRequested; }
  int ExitStatus() const { return mExitStatus; }

 private:
  void FailStartup(const std::wstring& folder, const std::wstring& reason);
  // Moves the former agent's layout over; false (after the alert) when the launch must end.
  bool MigrateFormerLayout();
  // Runs a step of the launch; a StartupProblem or other failure it raises is shown to the
  // user and quits with status 1 (answer false).
  bool LaunchStep(const std::function<void()>& step);
  // Puts the agent's visible plain windows that are not on top there when the agent was just
  // raised, and takes those on top off it otherwise.
  static void LevelWindows(bool raised);

  Bootstrapper& mBootstrapper;
  boost::shared_ptr<IAgentAlerts> mAlerts;
  QTimer mOverLimitTimer;
  QTimer mClawToFrontTimer;
  std::unique_ptr<StatusItem> mStatusItem;
  bool mQuitRequested = false;
  int mExitStatus = 0;

  static ZEVLinuxAppDelegate* sShared;
  static QPointer<QWidget> sSpecialUpgradeWindow;
};

}  // namespace ZEV
