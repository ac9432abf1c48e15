#pragma once

#include <string>

#include "model/ServerModel.h"

namespace ZEVRef {

// The whole-file index ("index.xml") that data folders held before the database: accounts,
// workspace trees with their tombstones and revisions, and open upload slots. Read once, when a
// folder that holds one is converted (see StateDatabase).
class StateFile {
 public:
  explicit StateFile(std::string dataDir);

  // Returns false when there is no index yet; throws std::runtime_error for an unreadable one
  // rather than start over and lose the workspace.
  bool Load(ServerModel& model) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ZEVRef
