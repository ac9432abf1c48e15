#pragma once

#include <signal.h>

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {
class IPreferences;
class PlainMainLoop;
class Session;
class SynchronizationController;
}  // namespace ZEV

namespace ZEVE2E {

class PassSummaryListener;
class SyncClientUI;

struct SyncClientOptions {
  std::string home;
  std::string server;
  std::string user;
  std::string password;
  std::string caFile;
  // A fault-injection test point armed for this run only (empty: none).
  std::string faultTest;
  int faultCode = 0;
  // The test's setting "NumBytes" (empty: not set): the byte count between two breaks of the
  // transfer fault points.
  std::string faultNumBytes;
  // Downloads leave every body unread, for this run only.
  bool zeroByteDownloads = false;
};

// One installation of the agent's synchronisation under a home folder of its own: the real
// session, sign-in, synchronisation context and controller, without windows. Each command
// returns the program's exit code and prints its answer.
//
// Thread contract: made and used on the main thread, which drives the main loop.
class SyncClient {
 public:
  explicit SyncClient(SyncClientOptions options);
  ~SyncClient();
  SyncClient(const SyncClient&) = delete;
  SyncClient& operator=(const SyncClient&) = delete;

  // Signs in, runs one pass to its end, prints the summary line.
  int Sync();
  // Signs in and lets the controller and the file watcher work for `seconds`, printing a line
  // when a pass starts and when it ends. Of `signals` (blocked in every thread), SIGUSR1 asks
  // for a pass, as the agent's "synchronise now" does, and SIGTERM ends the watch early.
  int Watch(int seconds, const sigset_t& signals);
  // Changes the selective-sync choice of one folder (a path below the workspace).
  int Select(const std::string& folder, bool selected);

 private:
  void PrepareInstallation();
  void ArmFault(ZEV::IPreferences& preferences) const;
  void BuildSession();
  // Starts the sign-in; the controller starts once the session is signed in and the
  // workspace view is set up. Empty, or the reason it cannot go on.
  std::string StartSignIn();
  // Runs the main loop until `done` says so or the run fails; the failure's text, or empty.
  template <typename Done>
  std::string RunUntil(Done done, int limitSeconds);
  void TakeFirstRunFolderChoice();
  void Shutdown();

  SyncClientOptions options_;
  boost::shared_ptr<ZEV::PlainMainLoop> loop_;
  boost::shared_ptr<SyncClientUI> ui_;
  boost::shared_ptr<PassSummaryListener> summary_;
  boost::shared_ptr<ZEV::Session> session_;
  boost::shared_ptr<ZEV::SynchronizationController> controller_;
  std::string signInFailure_;
};

}  // namespace ZEVE2E
