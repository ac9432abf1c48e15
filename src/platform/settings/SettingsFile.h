#pragma once

#include <map>
#include <string>

namespace ZEV {

// The settings file: one JSON object of flat key -> text, UTF-8, mode 0600.
// Stateless; the caller serialises access to one path.
class SettingsFile {
 public:
  using Values = std::map<std::wstring, std::wstring>;

  enum class LoadStatus {
    kMissing,  // no file: defaults apply
    kLoaded,
    kCorrupt,  // unreadable or not a flat JSON object of texts: moved aside
  };

  struct LoadResult {
    LoadStatus status = LoadStatus::kMissing;
    Values values;
    std::string problem;    // for the log: what was wrong
    std::string keptAside;  // where a corrupt file went; empty when it could not move
  };

  // A corrupt file is renamed to "<path>.corrupt-<UTC time>" so that the
  // next save does not destroy what the user may still want to recover.
  static LoadResult Load(const std::string& path);

  // Replaces the file atomically: a temporary file in the same folder, fsync,
  // rename over the old one, fsync of the folder. Makes the folder (0700).
  // False with a reason when any step fails; the old file is then untouched.
  static bool Save(const std::string& path, const Values& values, std::string& problem);
};

}  // namespace ZEV
