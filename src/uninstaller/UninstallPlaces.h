#pragma once

#include <string>

namespace ZEV {

// Where the agent keeps what the uninstaller removes, all absolute.
struct UninstallPlaces {
  std::string workspace;        // ~/Tarnwick
  std::string backupBase;       // ~/Tarnwick Backup
  std::string program;          // the agent program, as its autostart entry runs it
  std::string settingsFile;     // $XDG_CONFIG_HOME/Tarnwick/preferences.json
  std::string adminFolder;      // $XDG_DATA_HOME/Tarnwick
  std::string secretsFile;      // the owner-only secrets file used without a Secret Service
  std::string bookmarksFile;    // $XDG_CONFIG_HOME/gtk-3.0/bookmarks
  std::string autostartFolder;  // $XDG_CONFIG_HOME/autostart
  std::string extensionFile;    // $XDG_DATA_HOME/nautilus-python/extensions/tarnwick_nautilus.py
  std::wstring homeTrash;       // $XDG_DATA_HOME/Trash
  std::string agentSocket;      // the running agent's socket
  std::string agentLock;        // the lock a running agent holds, beside its socket

  // Whether the administration folder, with links and dots resolved, is the workspace, holds
  // it or lies inside it (XDG_DATA_HOME set to the home folder makes it ~/Tarnwick): removing
  // it would take the user's files. Also true when either cannot be resolved for another
  // reason than its absence, as nothing then tells they are apart.
  bool AdminFolderMeetsWorkspace() const;

  // The current user's places for the agent program at the given path.
  static UninstallPlaces ForUser(const std::string& program);
  // The agent program beside the uninstaller: <folder>/tarnwick as installed, else
  // <folder>/../tarnwick/tarnwick as in a build tree.
  static std::string ProgramBeside(const std::string& uninstallerFolder);
};

}  // namespace ZEV
