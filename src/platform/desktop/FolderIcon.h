#pragma once

#include <string>

namespace ZEV {

// A folder's own icon in the file manager: the GIO file attribute "metadata::custom-icon",
// kept by a GVfs metadata service. Where no such service answers, nothing is set.
// Any thread may call.
class FolderIcon {
 public:
  // Gives the folder the image file as its icon; false when the desktop keeps no file
  // metadata, the image or folder is missing, or the attribute could not be written.
  static bool SetCustomIcon(const std::string& folder, const std::string& imageFile);
  // Whether the desktop keeps file metadata for the folder (a GVfs metadata service answers).
  static bool KeepsMetadata(const std::string& folder);
};

}  // namespace ZEV
