#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "agent/update/IAutoUpdateAgent.h"
#include "agent/update/UpdateInstaller.h"

namespace ZEV {

class ICrossThreadMarshaller;

// The update agent of this platform: a thread that checks at once and then every
// "NewVersionUpdateInterval" minutes, and tells the notification on the main thread when an
// update is available.
//
// Thread contract:
// - Start, Stop and the destructor run on the main thread (or one owning thread).
// - stateMutex_ serialises the writes of the stopped flag; IsRunning reads it under it.
// - The thread sleeps on wakeUp_ under waitMutex_ and tests the stopped flag there, so a Stop
//   that comes between its check and its wait still wakes it at once. Lock order: waitMutex_,
//   then stateMutex_.
// - lastBadInterval_ belongs to the update thread (or to the caller of
//   GetUpdateIntervalMinutes while no thread runs).
// - InstallUpdate, GetInstallRoute and SetInstallEnvironment run on the main thread, which owns
//   installEnvironment_.
class LinuxAutoUpdateAgent : public IAutoUpdateAgent {
 public:
  static constexpr const wchar_t* kManifestName = L"ZevLinuxAgent";
  // A longer interval is cut to this (about a century), so that the deadline cannot overflow.
  static constexpr std::int64_t kLongestIntervalMinutes = 100LL * 366 * 24 * 60;

  // `installedVersion` is compared with the service's newest version; archives must be signed
  // with the Ed25519 key `publicKeyPem` (CreateUpdateAgent passes this build's own). The main
  // loop must be installed: notifications go through it.
  LinuxAutoUpdateAgent(boost::shared_ptr<ILoginSession> session,
                       const std::wstring& installedVersion, const std::string& publicKeyPem);
  ~LinuxAutoUpdateAgent() override;

  // Counts as running from here on and starts the thread; nothing while running.
  void Start() override;
  // Stops, wakes the thread's wait and waits for the thread; a download under way ends at its
  // next block. Nothing while stopped.
  void Stop() override;
  bool IsRunning();
  // Installs the downloaded archive of the available version into the user's installation
  // and starts it (see UpdateInstaller); false when none is available or anything fails.
  bool InstallUpdate() override;
  UpdateInstallRoute GetInstallRoute() override;
  // Where the agent runs and how the new version starts; this process's own by default.
  void SetInstallEnvironment(UpdateInstaller::Environment environment);
  void RemoveOldVersions(const std::wstring& installerPath) override;
  std::wstring GetManifestName() override;

  // The minutes until the next check from "NewVersionUpdateInterval": text that is not a whole
  // number gives the default and a value below one gives one minute, each with a warning the
  // first time that text is met.
  std::int64_t GetUpdateIntervalMinutes();

 private:
  void ExecuteThread();
  void WaitForNextCheck(std::int64_t minutes);
  void WarnOfInterval(const std::wstring& text, const wchar_t* consequence);

  boost::shared_ptr<ICrossThreadMarshaller> marshaller_;
  boost::mutex stateMutex_;
  boost::mutex waitMutex_;
  boost::condition_variable wakeUp_;
  boost::thread thread_;
  std::wstring lastBadInterval_;
  UpdateInstaller::Environment installEnvironment_;
};

}  // namespace ZEV
