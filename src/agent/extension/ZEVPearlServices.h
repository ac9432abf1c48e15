#pragma once

#include <string>

namespace ZEV {

// Installs the file manager extension for the user and keeps it current. Nautilus loads
// Python extensions from the user's own folder, so nothing here needs administrator rights.
//
// Main thread, during the launch; keeps no state between calls.
class ZEVPearlServices {
 public:
  static constexpr const char* kExtensionFileName = "tarnwick_nautilus.py";
  // The former product's extension, which must not stay loaded beside ours.
  static constexpr const char* kFormerExtensionFileName = "quillmore_nautilus.py";

  struct Places {
    // What the agent ships: the extension file and its emblem icons (*.png, *.svg).
    std::string shippedFolder;
    // Where Nautilus looks: $XDG_DATA_HOME/nautilus-python/extensions.
    std::string extensionsFolder;
    // Where emblem icons go: $XDG_DATA_HOME/icons/hicolor.
    std::string iconsFolder;
    // $XDG_DATA_HOME/Trash
    std::wstring homeTrash;

    // The user's folders for a shipped folder.
    static Places ForUser(const std::string& shippedFolder);
  };

  // The shipped folder beside the program: <folder>/../share/tarnwick/nautilus as installed,
  // or <folder>/../../share/tarnwick/nautilus in a build tree; empty when neither exists.
  static std::string ShippedFolderBeside(const std::string& programFolder);

  // Installs the shipped extension when none is installed or the shipped one is newer, and
  // moves an older copy and the former product's extension to the trash. The new copy is
  // written beside its place and renamed in, so Nautilus never reads half a file.
  static void checkInstallation(const Places& places);
};

}  // namespace ZEV
