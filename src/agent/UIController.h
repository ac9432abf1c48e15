#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>

#include "agent/FolderStatus.h"
#include "agent/UIControllerCommon.h"

namespace ZEV {

class DesktopOpener;
class FolderSyncInfo;
class IAgentAlerts;
class IAgentWindowFlows;
class IAutoUpdateAgent;
class IAutoUpdateWindow;
class ILoginUXInterface;
class ISessionServiceFactory;
class NotificationSynchronizationStatusListener;

// The UI controller of the Linux agent: starts the agent's core (workspace folders, session,
// background sign-in, status listeners) and stops it at quit, writes the start-up banner and
// carries the dialogs the core asks for.
//
// It also runs the update agent and its prompt.
//
// Thread contract: as UIControllerCommon; main thread.
class UIController : public UIControllerCommon {
 public:
  // What the program hands the controller. serviceFactory builds the session's services;
  // loginWindowFactory makes a login window (empty while the agent has none, in which case a
  // sign-in that needs the user ends as if the window was closed).
  struct Parts {
    boost::shared_ptr<IAgentAlerts> alerts;
    boost::shared_ptr<ISessionServiceFactory> serviceFactory;
    boost::function<boost::shared_ptr<ILoginUXInterface>()> loginWindowFactory;
    // The windows after sign-in and the what's-new page; empty: those calls are only logged.
    boost::shared_ptr<IAgentWindowFlows> windowFlows;
    // Makes the update prompt (empty: an available update is only logged).
    boost::function<boost::shared_ptr<IAutoUpdateWindow>()> updateWindowFactory;
    // Makes the update agent for the session (empty: this platform's own).
    boost::function<boost::shared_ptr<IAutoUpdateAgent>(boost::shared_ptr<Session>)>
        updateAgentFactory;
  };

  explicit UIController(Parts parts);
  ~UIController() override;

  static void CreateController(const Parts& parts);
  // The singleton; empty before CreateController. Any thread.
  static boost::shared_ptr<UIController> Instance();
  // The UI controller as the application manager hands it out; throws ApplicationException
  // "UIController requested before subsystem initialized" while there is none.
  static boost::shared_ptr<UIController> Managed();

  void Start() override;
  void Stop() override;
  void LogStartup() override;
  // The build's own version; needs no controller.
  static std::wstring GetVersion();

  void RefreshApplicationIcon() override;
  void ShowWorkspaceRootFolder() override;
  void ShowWorkspaceFolder(const std::wstring& path) override;
  void RevealWorkspaceFile(const std::wstring& path) override;
  void ShowFileSystemFolder(const std::wstring& path) override;
  // Opens a link from the server's options; only http, https and mailto links open.
  void DisplayURLInBrowser(const std::wstring& url);

  void OnSignInStatusChange(int status) override;
  void OnWorkspaceConfigurationError(IConfiguration::Status status) override;
  void LWVSetupComplete() override;
  void LWVSetupConnectionError() override;
  void LWVSetupError() override;
  boost::shared_ptr<ILoginUXInterface> CreateLoginUX() override;
  // The login window's bridge after a successful sign-in.
  void LoginWindowClosed();
  // The folder choice and the tutorial (see IAgentWindowFlows).
  void ShowSelectFolderToSync();
  void ShowSelectiveSyncWindow(int state);
  void SelectFolderToSyncClosed(bool confirmed);
  void ConnectionErrorEnd();
  void ShowTutorialWindow();
  void TutorialWindowClosed();

  // The update prompt, from the update listener: a mandatory update stops the session (and
  // keeps it from synchronising at the next sign-in) even while a prompt is open; then a
  // prompt opens unless one is.
  void DoInstallUpdatePrompt();
  // The prompt is gone: it is released, and the next check may open another.
  void DoInstallUpdatePromptClosed();
  // The prompt's install button: the agent ends when the update was installed, and also when
  // a mandatory one could not be.
  void DoInstallUpdate();
  // Empty before Start.
  boost::shared_ptr<IAutoUpdateAgent> GetUpdateAgent() const { return mUpdateAgent; }
  // The open prompt; empty when none is.
  boost::shared_ptr<IAutoUpdateWindow> GetUpdateWindow() const { return mUpdateWindow; }

  // The file manager's questions about an item: its folder codes, by absolute path, from the
  // local view and sync.db; its synchronisation state, by workspace-relative path, from the
  // status cache. Both throw when they cannot tell (before Start, unknown paths).
  FolderStatus GetStatusForPath(const std::wstring& path);
  int GetSyncStateForPath(const std::wstring& path);

  bool HasUploadFileSizeZeroError() const;
  // The files changed by the current (or last) pass, newest first.
  PathList GetChangedFiles() const;

  // "UTC offset: " text of an offset in seconds: the hours with sign, zero-filled to three
  // characters, then the remaining seconds zero-filled to two ("-0800", "0051800", "00000").
  static std::wstring UTCOffsetText(long seconds);

 private:
  // Logs the call and hands it to the window flows, when the program gave them.
  void WithWindowFlows(const wchar_t* name, const std::function<void(IAgentWindowFlows&)>& call);

  Parts mParts;
  boost::shared_ptr<FolderSyncInfo> mFolderSyncInfo;
  boost::shared_ptr<DesktopOpener> mOpener;
  // Registered before the file manager's cache and the tray listener.
  boost::shared_ptr<NotificationSynchronizationStatusListener> mNotificationListener;
  boost::shared_ptr<IAutoUpdateAgent> mUpdateAgent;
  boost::shared_ptr<IAutoUpdateWindow> mUpdateWindow;
};

}  // namespace ZEV
