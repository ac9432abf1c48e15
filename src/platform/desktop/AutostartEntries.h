#pragma once

#include <string>
#include <vector>

#include "platform/desktop/IDesktopList.h"

namespace ZEV {

// The desktop entries in $XDG_CONFIG_HOME/autostart that the session starts at login. An
// entry's path is the program of its Exec= key, its name the Name= key of its
// [Desktop Entry] group. The agent writes one file of its own; Add rewrites it in place
// (atomically), keeping every line but Name and Exec, so a user's choice such as Hidden=true
// survives. Other files are only ever deleted whole, by Add (same program) or Remove (same
// name).
class AutostartEntries : public IDesktopList {
 public:
  static constexpr const char* kOwnFileName = "tarnwick.desktop";

  // $XDG_CONFIG_HOME/autostart
  static std::string DefaultFolder();

  explicit AutostartEntries(std::string folder = DefaultFolder());

  bool Add(const std::string& path, const std::string& name) override;
  void Remove(const std::string& name) override;
  // Also drops the entries whose program resolves (links, "." and "..") to the same existing
  // file as the path.
  void RemovePath(const std::string& path) override;
  bool Find(const std::string& name, std::ostream& inspected) override;

 private:
  struct Entry {
    std::string file;
    std::string program;
    std::string name;
  };
  // Every "*.desktop" file of the folder, in name order.
  std::vector<Entry> Entries() const;

  std::string mFolder;
};

}  // namespace ZEV
