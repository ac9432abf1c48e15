#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <list>
#include <string>

#include "foundation/IUIController.h"
#include "session/ILoginController.h"
#include "session/IUIControllerInterface.h"

namespace ZEV {

class ISessionSynchronizationController;
class OptionManagement;
class Session;
class ShellSynchronizationStatusListener;
class SystemTraySynchronizationListener;

// The cross-platform half of the UI controller: the process-wide singleton, the session it
// owns and the background sign-in. The core reaches the user interface through it (the
// session calls IUIControllerInterface); the platform class adds start, stop and the dialogs.
//
// Thread contract: every operation runs on the main thread, except Instance() and
// GetSession(), which any thread may call: the singleton and the session pointer are each
// written once on the main thread during start-up (the session by Start) and only read
// afterwards.
class UIControllerCommon : public IUIController,
                           public IUIControllerInterface,
                           public boost::enable_shared_from_this<UIControllerCommon> {
 public:
  using Instantiate = boost::function<boost::shared_ptr<UIControllerCommon>()>;

  ~UIControllerCommon() override;
  UIControllerCommon(const UIControllerCommon&) = delete;
  UIControllerCommon& operator=(const UIControllerCommon&) = delete;

  // Makes the singleton with instantiate and writes the start-up banner. A second call logs
  // and throws std::logic_error; the first object stays.
  static void CreateControllerCommon(const Instantiate& instantiate);
  // The singleton; empty before CreateControllerCommon.
  static boost::shared_ptr<UIControllerCommon> InstanceCommon();

  // Empty before Start.
  boost::shared_ptr<Session> GetSession();
  // The session's synchronisation controller; empty without a session.
  boost::shared_ptr<ISessionSynchronizationController> GetSyncController();

  virtual void Start() = 0;
  // Harmless when repeated and after a Start that stopped early.
  virtual void Stop() = 0;
  virtual void LogStartup() = 0;
  // A pass now (userRequested: as the user's own request); nothing without a session.
  void DoSynchronize(bool userRequested);
  // Asks the application to end its event loop (termination then stops the controller).
  virtual void Exit();

  // A silent sign-in; its outcome comes to StartupBackgroundLoginRequestDone.
  void DoLogin();
  // Any failure asks again, now with the login window.
  void StartupBackgroundLoginRequestDone(ILoginController::LoginStatus status);
  void DoLogOut();

  // Process end: ends the session's threads and breaks the session's hold on this object.
  void ShutdownAtExit();

  // What the menu, the over-limit notices and the scripting commands ask about
  // synchronisation. Each reads one value and changes nothing; any thread. Before the tray
  // listener exists they answer as a quiet, synchronised workspace with empty lists.
  typedef std::list<std::wstring> PathList;
  bool IsSynchronizing() const;
  bool IsSynchronized() const;
  bool IsNetworkAvailable() const;
  bool CanConnectToZEVWorkspaces() const;
  int GetConnectionRetries() const;
  int GetTimeoutRetries() const;
  // "LastSyncedAt"; empty when no pass has ended yet.
  std::wstring GetLastConnectedTime() const;
  bool HasExceededAvailableStorage() const;
  bool HasUploadFileSizeExceededError() const;
  bool HasUploadFolderFileLimitError() const;
  bool HasUploadFolderFolderLimitError() const;
  bool HasDownloadAccessDeniedError() const;
  PathList GetSessionUploadFileSizeExceededErrorPaths() const;
  PathList GetSessionUploadFolderFileLimitErrorPaths() const;
  PathList GetSessionDownloadAccessDeniedFilePaths() const;
  PathList GetSessionUploadFolderFolderLimitErrorPaths() const;
  PathList GetSessionUploadFileSizeZeroErrorPaths() const;
  int GetUploadFileSizeZeroCycleCount() const;
  // Whether the server's options let this user upgrade the account; false without a session.
  bool CanUserUpgradeAccount();
  // The session's options; empty without a session.
  boost::shared_ptr<OptionManagement> GetOptions();

 protected:
  UIControllerCommon();

  boost::shared_ptr<Session> mSession;
  // The file manager's status cache; registered with the synchronisation controller by Start.
  boost::shared_ptr<ShellSynchronizationStatusListener> mShellStatusCache;
  // What the status item shows; the source of the status queries. Registered by Start.
  boost::shared_ptr<SystemTraySynchronizationListener> mTrayListener;

  static boost::shared_ptr<UIControllerCommon> mUIControllerSingleton;
};

}  // namespace ZEV
