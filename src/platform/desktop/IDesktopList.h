#pragma once

#include <ostream>
#include <string>

namespace ZEV {

// One of the desktop's per-user lists of named paths (sidebar bookmarks, autostart entries).
// Paths and names are UTF-8. Entries the agent did not write stay as they are, except those
// that Add replaces.
//
// Thread contract: main thread only; a list object keeps no state between calls.
class IDesktopList {
 public:
  virtual ~IDesktopList() = default;

  // Drops every entry of the path (a leading "~" is the home folder), then adds one under the
  // name, last. False, with the list untouched, when the path is not absolute, the path or
  // the name holds a control character, or the list cannot be read or written.
  virtual bool Add(const std::string& path, const std::string& name) = 0;
  // Drops every entry whose name equals the name exactly (letter case counts).
  virtual void Remove(const std::string& name) = 0;
  // Drops every entry whose path equals the path exactly (letter case counts); entries whose
  // path cannot be read stay.
  virtual void RemovePath(const std::string& path) = 0;
  // Whether an entry has exactly this name; writes the name of every entry it looks at, one
  // a line, to inspected, stopping at the first match.
  virtual bool Find(const std::string& name, std::ostream& inspected) = 0;
};

}  // namespace ZEV
