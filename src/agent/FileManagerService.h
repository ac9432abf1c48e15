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

  // The absolute paths whose look changes with the state of the item at relativePath (below
  // the workspace folder): the item, then each folder above it up to, and without, the
  // workspace folder. Empty when the workspace folder cannot be read.
  std::vector<std::string> ChangedPaths(std::string relativePath);

 private:
  QByteArray ItemStatus(const std::string& path);
  QByteArray SyncState(const std::string& path);
  QByteArray Share(const std::string& path, const std::string& manage);
  QByteArray OpenHome();

  IFileManagerController& mController;
};

}  // namespace ZEV
