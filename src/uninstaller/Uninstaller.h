#pragma once

#include <chrono>
#include <string>

#include "uninstaller/IUninstallAlerts.h"
#include "uninstaller/SpecialClassRemovers.h"
#include "uninstaller/UninstallPlaces.h"

namespace ZEV {

// Removes what the agent left in the user's account, in a fixed order, each step after the
// one before whatever its outcome: the running agent is asked to quit; the account's secrets,
// the sidebar bookmark and the autostart entry, the file manager extension (to the trash),
// the settings file and the administration folder go; the workspace folder is renamed to a
// free "~/Tarnwick Backup" name. The user's files are only ever renamed. The agent program,
// its logs and its cache stay.
//
// Main thread only.
class Uninstaller {
 public:
  Uninstaller(UninstallPlaces places, IUninstallAlerts& alerts,
              SpecialClassRemovers::Keychains keychains,
              std::chrono::milliseconds quitWait = std::chrono::seconds(1));

  // The Secret Service when one answers, and the owner-only secrets file.
  static SpecialClassRemovers::Keychains UserKeychains(const UninstallPlaces& places);

  // The whole removal; false, with nothing changed, when the user cancelled in the
  // running-agent alert.
  bool uninstall();

  // Whether an agent still runs when this returns: it takes connections on its socket, or
  // holds its instance lock (an agent may be without its socket for a while). While one
  // runs, asks the user; Continue sends it "quit" and looks again after the quit wait,
  // Cancel stops asking.
  bool isZEVAppRunning();

  // Renames the workspace folder (or the link standing in its place) to the first free
  // backup name; with none free, or nothing to rename, it stays.
  void backupToAvailableBackupName();

 private:
  bool AgentAnswers() const;
  bool AgentRuns() const;

  const UninstallPlaces mPlaces;
  IUninstallAlerts& mAlerts;
  const SpecialClassRemovers::Keychains mKeychains;
  const std::chrono::milliseconds mQuitWait;
};

}  // namespace ZEV
