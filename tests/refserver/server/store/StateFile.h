#pragma once

#include <string>

#include "model/ServerModel.h"

namespace ZEVRef {

// The index of a data folder ("index.xml"): accounts, workspace trees with their tombstones and
// revisions, and open upload slots. Written whole after every change, through a temporary file
// that is flushed and renamed over the old index, so a crash leaves either the old or the new one.
class StateFile {
 public:
  explicit StateFile(std::string dataDir);

  // Returns false when there is no index yet; throws std::runtime_error for an unreadable one
  // rather than start over and lose the workspace.
  bool Load(ServerModel& model) const;
  void Save(const ServerModel& model) const;

  const std::string& Path() const { return path_; }

 private:
  std::string dataDir_;
  std::string path_;
};

}  // namespace ZEVRef
