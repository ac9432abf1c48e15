#pragma once

#include <string>
#include <vector>

namespace ZEV {

// The version of a file manager extension file: the text of its `__version__ = "x.y.z"`
// line, as a list of integers. Stateless; any thread.
class ExtensionVersion {
 public:
  // The quoted text of the first `__version__` line of the file; empty when the file cannot
  // be read or has no such line.
  static std::string Read(const std::string& file);

  // The text split at "."; each part counts by its leading digits (none: 0). An empty text
  // is an empty list.
  static std::vector<long> Parts(const std::string& version);

  // Whether the shipped version replaces the installed one: walking the indices both have,
  // the first differing part decides (installed smaller: yes); with all common parts equal,
  // the shipped version wins only when it has more parts. Logs each step.
  static bool ShippedIsNewer(const std::vector<long>& installed, const std::vector<long>& shipped);
};

}  // namespace ZEV
