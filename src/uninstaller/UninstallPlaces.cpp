/*
 * Works out the paths the uninstaller acts on, from the user's XDG folders and the defaults of the
 * classes that use each file. ForUser fills the record for a given program path, and ProgramBeside
 * finds such a path next to the uninstaller. AdminFolderMeetsWorkspace guards the deletion of the
 * administration folder and answers true in doubt.
 */
#include "uninstaller/UninstallPlaces.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/AutostartEntries.h"
#include "platform/desktop/GtkBookmarks.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/settings/LinuxPreferences.h"
#include "platform/settings/PosixFiles.h"
#include "platform/trash/SafeTrash.h"

namespace ZEV {

UninstallPlaces UninstallPlaces::ForUser(const std::string& program) {
  const std::string home = WideToUTF8(XdgFolders::Home());
  const std::string data = WideToUTF8(XdgFolders::DataHome());
  UninstallPlaces places;
  places.workspace = home + "/Tarnwick";
  places.backupBase = home + "/Tarnwick Backup";
  places.program = program;
  places.settingsFile = LinuxPreferences::DefaultSettingsPath();
  places.adminFolder = data + "/Tarnwick";
  places.secretsFile = FileKeychain::DefaultPath();
  places.bookmarksFile = GtkBookmarks::DefaultPath();
  places.autostartFolder = AutostartEntries::DefaultFolder();
  places.extensionFile = data + "/nautilus-python/extensions/tarnwick_nautilus.py";
  places.homeTrash = SafeTrash::HomeTrash();
  // The agent's socket folder: the session's runtime folder, else one in the cache.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls back to the cache folder.
  const std::string runFolder = (runtime != nullptr && runtime[0] == '/')
                                    ? std::string(runtime) + "/Tarnwick"
                                    : WideToUTF8(XdgFolders::CacheHome()) + "/Tarnwick/run";
  places.agentSocket = runFolder + "/agent.sock";
  places.agentLock = runFolder + "/agent.lock";
  return places;
}

bool UninstallPlaces::AdminFolderMeetsWorkspace() const {
  namespace fs = std::filesystem;
  std::error_code error;
  // weakly_canonical accepts a path whose tail does not exist, so a missing folder is no error
  // here.
  const fs::path admin = fs::weakly_canonical(adminFolder, error);
  if (error) {
    return true;
  }
  const fs::path space = fs::weakly_canonical(workspace, error);
  if (error) {
    return true;
  }
  // Component by component, so "~/Tarnwick Backup" is not taken for lying inside "~/Tarnwick".
  auto a = admin.begin();
  auto w = space.begin();
  // Runs to the first difference or the end of the shorter path. /home/a/.local/share/Tarnwick
  // against /home/a/Tarnwick differs at the third name, giving false; /home/a/Tarnwick/data uses
  // up the workspace's parts without a difference, giving true.
  for (; a != admin.end() && w != space.end(); ++a, ++w) {
    if (*a != *w) {
      return false;
    }
  }
  return true;
}

std::string UninstallPlaces::ProgramBeside(const std::string& uninstallerFolder) {
  // The agent names itself by its resolved path in its autostart entry: compare alike.
  for (const std::string& candidate :
       {uninstallerFolder + "/tarnwick", uninstallerFolder + "/../tarnwick/tarnwick"}) {
    // An empty result means the candidate did not resolve, so the next one is tried.
    const std::string program = ResolvedPath(candidate);
    if (!program.empty()) {
      return program;
    }
  }
  // With neither resolved, the installed location is returned as it is, so the result is never
  // empty.
  return uninstallerFolder + "/tarnwick";
}

}  // namespace ZEV
