#pragma once

#include <string>

namespace ZEV {

// Removes a folder with everything in it without ever following a symbolic link: a link
// inside is removed as a link, and what it points at stays. Every step works from an open
// folder descriptor, so a folder swapped for a link while the removal runs is not entered.
// Any thread; no state.
class TreeRemoval {
 public:
  // True when nothing is left at the path (also when nothing was there). A path that is
  // itself a link loses only the link.
  static bool RemoveWithoutFollowingLinks(const std::string& path);
};

}  // namespace ZEV
