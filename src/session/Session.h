#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/WorkspaceInformation.h"
#include "serverapi/ISynchronizationContextSession.h"
#include "session/ILoginSession.h"
#include "session/InitalLWVFolderPopulatorCallback.h"

namespace ZEV {

class Credentials;
class DSC;
class IFileSynchronizationStatusListener;
class IInitialLWVFolderPopulator;
class ISessionServiceFactory;
class ISessionSynchronizationContext;
class ISessionSynchronizationController;
class IUIControllerInterface;
class LoginController;
class OptionManagement;
class SAML;
class User;

// The root object of the signed-in account. Builds and owns every service that talks to the
// server or synchronises on the account's behalf, holds the sign-in token, the latest
// workspace information and the logged-in, workspace-view-set-up and start-sync-on-login
// flags. The services of the layers above are made by the factory it is given.
//
// Thread contract:
// - CreateInstance, LoginSuccessful, Stop, RestartSession, StartSyncController and the three
//   population callbacks run on the main thread.
// - mutex_ guards the token and the workspace information; it is never held while calling
//   out of the session. The flags are atomic and may be read on any thread.
// - The getters return members set once while the session is built; any thread may call
//   them. SetAuthToken runs on the login worker, SetWorkspaceInfo and IsSyncStopped on the
//   synchronisation thread.
// The services and the session hold each other; Shutdown breaks that web at process end.
class Session : public ILoginSession,
                public ISynchronizationContextSession,
                public InitalLWVFolderPopulatorCallback {
 public:
  static constexpr const wchar_t* kWsServerBaseKey = L"WsServerBase";
  static constexpr const wchar_t* kWsServerBaseDefault = L"https://api.tarnwick.com";
  static constexpr const wchar_t* kSyncIntervalKey = L"SyncInterval";
  static constexpr const wchar_t* kSyncIntervalMaxKey = L"SyncIntervalMax";
  // A workspace listing's poll interval below this (milliseconds) is raised to it, so that a
  // zero or tiny value cannot make the synchronisation thread poll the server in a loop.
  static constexpr std::uint64_t kMinimumRetryIntervalMs = 10000;

  static boost::shared_ptr<Session> CreateInstance(
      boost::shared_ptr<IUIControllerInterface> uiController,
      boost::shared_ptr<ISessionServiceFactory> factory);
  ~Session() override;

  boost::shared_ptr<ServerCallManager> GetCallManager() override;
  boost::shared_ptr<Credentials> GetCredentials() override;
  boost::shared_ptr<SAML> GetSAML() override;
  boost::shared_ptr<DSC> GetDSC();
  boost::shared_ptr<User> GetUser();
  boost::shared_ptr<OptionManagement> GetOptions();
  boost::shared_ptr<ILoginController> GetLoginController() override;
  boost::shared_ptr<LoginController> GetConcreteLoginController();
  boost::shared_ptr<ISessionSynchronizationController> GetSyncController();
  boost::shared_ptr<ISessionSynchronizationContext> GetSyncContext();
  boost::shared_ptr<IUIControllerInterface> GetUIController();

  std::wstring WSServerBase() const override;
  WorkspaceInformation GetworkspaceInfo() const;
  // Keeps the record, writes "CoalesceLevel" and "WSID", gives the user the workspace ID and
  // the context the poll interval. Quota and usage that are not numbers throw after the
  // record was kept.
  void SetWorkspaceInfo(const WorkspaceInformation& info) override;

  boost::shared_ptr<AuthtokenData> GetAuthtoken() override;
  // token must not be empty.
  void SetAuthToken(const boost::shared_ptr<AuthtokenData>& token) override;
  void ClearAuthToken();

  bool IsLoggedIn() const { return loggedIn_.load(); }
  // The synchronisation context's view of the same flag.
  bool IsLoggedIn() override { return loggedIn_.load(); }
  bool IsLWVSetup() const { return lwvSetup_.load(); }
  bool IsSyncStopped() override;
  void SetStartSyncOnLogin(bool start) { startSyncOnLogin_.store(start); }

  void StartSyncController();
  // Also (re)starts the option refresh and tells it the user signed in.
  void LoginSuccessful() override;
  void Stop();
  void RestartSession();
  boost::shared_ptr<ILoginUXInterface> CreateLoginUX() override;

  void OnLWVSetupComplete() override;
  void OnLWVSetupConnectionError() override;
  void OnLWVSetupError() override;

  // Stops the session and the login worker and drops every service (process end, tests).
  void Shutdown();

 private:
  Session() = default;

  void Initialize(boost::weak_ptr<Session> self, boost::shared_ptr<IUIControllerInterface> ui,
                  boost::shared_ptr<ISessionServiceFactory> factory);
  void LoadSessionSettings();
  void ApplyRetryIntervalSettings();
  boost::shared_ptr<Session> Self() const { return self_.lock(); }

  boost::weak_ptr<Session> self_;
  boost::shared_ptr<IUIControllerInterface> uiController_;
  boost::shared_ptr<ServerCallManager> callManager_;
  boost::shared_ptr<Credentials> credentials_;
  boost::shared_ptr<User> user_;
  boost::shared_ptr<DSC> dsc_;
  boost::shared_ptr<SAML> saml_;
  boost::shared_ptr<OptionManagement> options_;
  std::wstring serverBase_;
  boost::shared_ptr<LoginController> loginController_;
  boost::shared_ptr<ISessionSynchronizationContext> context_;
  boost::shared_ptr<ISessionSynchronizationController> syncController_;
  boost::shared_ptr<IFileSynchronizationStatusListener> serverLogListener_;
  boost::shared_ptr<IFileSynchronizationStatusListener> statisticsListener_;
  boost::shared_ptr<IInitialLWVFolderPopulator> populator_;

  std::atomic<bool> startSyncOnLogin_{true};
  std::atomic<bool> loggedIn_{false};
  std::atomic<bool> lwvSetup_{false};

  mutable std::mutex mutex_;
  boost::shared_ptr<AuthtokenData> token_;  // guarded by mutex_
  WorkspaceInformation workspaceInfo_;      // guarded by mutex_
};

}  // namespace ZEV
