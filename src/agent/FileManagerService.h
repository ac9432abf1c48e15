#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "agent/FileManagerRequest.h"
#include "agent/IFileManagerController.h"

namespace ZEV {

// Answers the verbs of file-manager clients from the agent's controller, one answer line per
// request (without its newline). Paths are checked against the workspace folder here, so the
// controller only ever sees paths inside it.
class FileManagerService {
 public:
  explicit FileManagerService(IFileManagerController& controller) : mController(controller) {}

  // request: a read request (IsValid()).
  QByteArray Answer(const FileManagerRequest& request);

  // The paths whose look changes with the item's state: the item, then each folder above it
  // up to, and without, the workspace folder. Empty for a path outside it.
  std::vector<std::string> ChangedPaths(const std::string& absolutePath);

 private:
  QByteArray ItemStatus(const std::string& path);
  QByteArray SyncState(const std::string& path);
  QByteArray Share(const std::string& path, const std::string& manage);
  QByteArray OpenHome();

  IFileManagerController& mController;
};

}  // namespace ZEV
