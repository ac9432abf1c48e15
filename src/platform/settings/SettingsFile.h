#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace ZEV {

// The settings file: one JSON object of flat key -> text, UTF-8, mode 0600.
// Stateless; the caller serialises access to one path.
class SettingsFile {
 public:
  using Values = std::map<std::wstring, std::wstring>;

  // One version of the file: a change by anyone, in place or by replacing
  // the file, changes at least one of these.
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const Stamp& other) const;
    bool operator!=(const Stamp& other) const { return !(*this == other); }
  };

  enum class LoadStatus {
    kMissing,  // no file: defaults apply
    kLoaded,
    kCorrupt,  // unreadable or not a flat JSON object of texts
  };

  struct LoadResult {
    LoadStatus status = LoadStatus::kMissing;
    Values values;
    std::string problem;    // for the log: what was wrong
    std::string keptAside;  // where a corrupt file went; empty when it stayed or could not move
    Stamp stamp;            // of the file as read (taken before reading), or of the path after
  };

  // The file's stamp now; a path where nothing can be read has the stamp of
  // a missing file.
  static Stamp StampOf(const std::string& path);

  // With keepCorruptAside, a corrupt file is moved aside (KeepAside) so that
  // the next save does not destroy what the user may still want to recover.
  static LoadResult Load(const std::string& path, bool keepCorruptAside);

  // Renames the file to "<path>.corrupt-<UTC time>" (numbered when taken);
  // the new name, or empty when it could not be moved.
  static std::string KeepAside(const std::string& path);

  // Replaces the file atomically: a temporary file in the same folder, fsync,
  // rename over the old one, fsync of the folder. Makes the folder (0700).
  // False with a reason when any step fails; the old file is then untouched.
  // On success, written (when given) receives the new file's stamp.
  static bool Save(const std::string& path, const Values& values, std::string& problem,
                   Stamp* written = nullptr);
};

}  // namespace ZEV
