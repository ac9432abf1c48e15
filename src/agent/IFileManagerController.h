#pragma once

#include <string>

#include "agent/FolderStatus.h"

namespace ZEV {

// What the socket service asks of the agent to answer file-manager clients. Called on the main
// thread; nothing here may wait for a user.
class IFileManagerController {
 public:
  virtual ~IFileManagerController() = default;

  virtual bool IsSignedIn() = 0;
  virtual std::string WorkspaceFolder() = 0;
  // The codes of an item inside the workspace, by absolute path; may throw.
  virtual FolderStatus StatusForPath(const std::string& absolutePath) = 0;
  // The synchronisation state code of an item, by workspace-relative path; may throw.
  virtual int SyncStateForPath(const std::string& relativePath) = 0;
  virtual bool IsPaused() = 0;
  virtual void TogglePause() = 0;
  virtual void SyncNow() = 0;
  virtual void ShowWorkspace() = 0;
  // The web-site link the server gave, "" when none.
  virtual std::string HomePageLink() = 0;
  virtual void OpenLink(const std::string& link) = 0;
  // Starts sharing an item inside the workspace; returns before any question is answered.
  virtual void StartShare(const std::string& absolutePath, bool manage) = 0;
  // Brings the agent to the front when it shows a plain window.
  virtual void RaiseIfPlainWindowShown() = 0;
};

}  // namespace ZEV
