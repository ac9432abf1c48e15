// The Tarnwick agent: keeps ~/Tarnwick in two-way synchronisation with the service.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstring>
#include <iostream>

#include "agent/AgentFileManagerController.h"
#include "agent/AgentRuntimeFolder.h"
#include "agent/Bootstrapper.h"
#include "agent/FileManagerService.h"
#include "agent/FileStateObserver.h"
#include "agent/InstanceLock.h"
#include "agent/QtAgentAlerts.h"
#include "agent/QtMainLoop.h"
#include "agent/AgentSocketClient.h"
#include "agent/AgentSocketServer.h"
#include "agent/StartupProblem.h"
#include "agent/TerminationSignals.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/IMainLoop.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "synccontrol/SessionServiceFactory.h"
#include "windows/flows/AgentWindowFlowServices.h"
#include "windows/flows/AgentWindowFlows.h"
#include "windows/autoupdate/AutoUpdateWindowController.h"
#include "windows/login/AgentLoginWindowHost.h"
#include "windows/login/LinuxLoginUXInterface.h"
#include "windows/sharewindow/AgentShareWindowHost.h"
#include "windows/sharewindow/ShareManageWindowController.h"

namespace {

// A second start waits this long for the running agent's socket (the agent may still be
// launching) before it gives up handing over.
constexpr std::chrono::seconds kHandOverLimit(30);
// A new version started by an update (--relaunch) waits for the agent that started it to end,
// however long its stop takes: giving up would leave the user with no agent at all once it
// has ended. Meanwhile it says every so often that it is still waiting.
constexpr std::chrono::seconds kRelaunchReportEvery(10);
constexpr const char* kRelaunchFlag = "--relaunch";

bool WaitForRunningAgent(ZEV::InstanceLock& lock) {
  std::cerr << "tarnwick: waiting for the running agent to end" << std::endl;
  for (std::chrono::seconds waited = kRelaunchReportEvery;
       !lock.AcquireWithin(kRelaunchReportEvery); waited += kRelaunchReportEvery) {
    std::cerr << "tarnwick: still waiting for the running agent to end (" << waited.count()
              << " s)" << std::endl;
  }
  return true;
}

void DelayLaunchAsAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-D") == 0) {
      std::cerr << "Sleeping 10 on Delay launch flag" << std::endl;
      ::sleep(10);
    }
  }
}

void WarnAboutOtherArguments(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != QStringLiteral("-D") && arguments[i] != QLatin1String(kRelaunchFlag)) {
      std::cerr << "tarnwick: ignoring command-line arguments other than -D and --relaunch"
                << std::endl;
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup,
                   L"Ignoring command-line arguments other than -D and --relaunch");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  DelayLaunchAsAsked(argc, argv);
  // The sign-in window's web view shares OpenGL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarnwick"));
  // The agent lives in the tray: closing its last window does not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  WarnAboutOtherArguments(QApplication::arguments());

  const auto alerts = boost::make_shared<ZEV::QtAgentAlerts>();
  std::string socketPath;
  // Held until the process is gone, not until main returns: databases that live in singletons
  // close after main, and an agent that waits for this lock (a relaunch after an update) must
  // not open them while they are still closing. The kernel drops the lock at the very end.
  static ZEV::InstanceLock* const heldLock =
      new ZEV::InstanceLock(ZEV::AgentRuntimeFolder::LockFilePath());
  ZEV::InstanceLock& lock = *heldLock;
  try {
    ZEV::AgentRuntimeFolder::Prepare();
    socketPath = ZEV::AgentRuntimeFolder::SocketPath();
    const bool relaunch = QApplication::arguments().contains(QLatin1String(kRelaunchFlag));
    if (!lock.TryAcquire() && !(relaunch && WaitForRunningAgent(lock))) {
      // One agent per user: hand over to the running one and leave it alone.
      if (!ZEV::AgentSocketClient::SendReopen(socketPath, kHandOverLimit)) {
        std::cerr << "tarnwick: another agent is running but did not answer" << std::endl;
      }
      return 0;
    }
  } catch (const ZEV::StartupProblem& problem) {
    alerts->ShowStartupFailure(problem.Folder(), problem.Reason());
    return 1;
  }

  const auto loop = boost::make_shared<ZEV::QtMainLoop>();
  ZEV::IMainLoop::Install(loop);

  ZEV::UIController::Parts parts;
  parts.alerts = alerts;
  parts.serviceFactory = boost::make_shared<ZEV::SessionServiceFactory>();
  parts.loginWindowFactory = []() -> boost::shared_ptr<ZEV::ILoginUXInterface> {
    return ZEV::LinuxLoginUXInterface::CreateInstance(
        boost::make_shared<ZEV::AgentLoginWindowHost>());
  };
  const auto windowFlows =
      boost::make_shared<ZEV::AgentWindowFlows>(boost::make_shared<ZEV::AgentWindowFlowServices>());
  parts.windowFlows = windowFlows;
  parts.updateWindowFactory = &ZEV::AutoUpdateWindowController::Create;
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts);
  ZEV::TerminationSignals terminationSignals([&delegate] { delegate.QuitApplicaiton(0); });
  ZEV::ShareManageWindowController::Install(boost::make_shared<ZEV::AgentShareWindowHost>());
  ZEV::AgentFileManagerController fileManager(*alerts, [](const std::string& path, bool manage) {
    ZEV::ShareManageWindowController* window =
        ZEV::ShareManageWindowController::shareWindowController();
    const QString folder = QString::fromStdString(path);
    manage ? window->showManagePane(folder) : window->showSharingPane(folder);
  });
  ZEV::FileManagerService fileManagerService(fileManager);
  ZEV::AgentSocketServer socketServer(socketPath, [&delegate] {
    delegate.applicationShouldHandleReopen(!QApplication::topLevelWidgets().isEmpty());
  });
  socketServer.SetOnQuit([&delegate] { delegate.QuitApplicaiton(0); });
  socketServer.SetService(&fileManagerService);
  // Declared last, so gone first: no state change reaches the socket server after it.
  ZEV::FileStateObserver fileStates(
      [&socketServer](const std::string& relativePath) { socketServer.PostChanged(relativePath); });
  // The launch runs inside the event loop, so that a quit it asks for ends the loop.
  QTimer::singleShot(0, &delegate, [&delegate, &socketServer] {
    if (delegate.applicationDidFinishLaunching()) {
      socketServer.Listen();
    }
  });
  const int status = QApplication::exec();
  // File-manager clients drop what they show of this agent's states.
  socketServer.PushRefresh();
  // The UI controller keeps the flows past the application object: their windows go now.
  windowFlows->CloseWindows();
  ZEV::ShareManageWindowController::Release();
  bootstrapper.ShutdownApplication();
  ZEV::IMainLoop::Install(boost::shared_ptr<ZEV::IMainLoop>());
  return status;
}
