#pragma once

#include <functional>
#include <string>

namespace ZEV {

// Installs the file manager extension for the user and keeps it current, and takes the former
// product's agent away: a former agent program next to this one is asked to quit and moved
// to the trash. Nautilus loads Python extensions from the user's own folder, so nothing here
// needs administrator rights.
//
// Main thread, during the launch; keeps no state between calls.
class ZEVPearlServices {
 public:
  static constexpr const char* kExtensionFileName = "tarnwick_nautilus.py";
  // The former product's extension, which must not stay loaded beside ours.
  static constexpr const char* kFormerExtensionFileName = "quillmore_nautilus.py";
  // The former product's agent program, which installed beside this one.
  static constexpr const char* kFormerProgramName = "quillmore";
  // How long a running former agent is given to quit before its program is moved all the same.
  static constexpr int kFormerQuitChecks = 60;

  struct Places {
    // What the agent ships: the extension file and its emblem icons (*.png, *.svg).
    std::string shippedFolder;
    // Where Nautilus looks: $XDG_DATA_HOME/nautilus-python/extensions.
    std::string extensionsFolder;
    // Where emblem icons go: $XDG_DATA_HOME/icons/hicolor.
    std::string iconsFolder;
    // $XDG_DATA_HOME/Trash
    std::wstring homeTrash;
    // The former agent's program: kFormerProgramName in the folder of this program; empty
    // when that folder is unknown.
    std::string formerProgram;

    // The user's folders for a shipped folder, and the former program beside programFolder.
    static Places ForUser(const std::string& shippedFolder, const std::string& programFolder = "");
  };

  // The shipped folder beside the program: <folder>/../share/tarnwick/nautilus as installed,
  // or <folder>/../../share/tarnwick/nautilus in a build tree; empty when neither exists.
  static std::string ShippedFolderBeside(const std::string& programFolder);

  // Installs the shipped extension when none is installed or the shipped one is newer, and
  // moves an older copy and the former product's extension to the trash. The new copy is
  // written beside its place and renamed in, so Nautilus never reads half a file.
  //
  // A former agent program found first: its running processes (this user's) get SIGTERM and
  // up to kFormerQuitChecks one-second checks to end, then the program goes to the trash.
  //
  // A running Nautilus keeps a replaced extension loaded until it restarts, and quitting it
  // closes the user's windows: only when an extension was moved away and Nautilus runs is
  // askRestart asked (may be empty: never), and only a yes runs "nautilus -q".
  static void checkInstallation(const Places& places,
                                const std::function<bool()>& askRestart = nullptr);
};

}  // namespace ZEV
