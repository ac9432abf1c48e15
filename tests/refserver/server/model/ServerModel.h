#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/ServerLimits.h"
#include "model/UploadBatches.h"
#include "model/UserDirectory.h"
#include "model/Workspace.h"

namespace ZEVRef {

// What the newest-version query answers.
struct UpdateManifest {
  std::string newestVersion = "0.1.0";
  std::string downloadUrl = "https://tarnwick.invalid/download/tarnwick-0.1.0.tar.gz";
  std::string whatsNewUrl = "https://tarnwick.invalid/whatsnew";
  std::string description = "Tarnwick agent";
  bool forceUpdate = false;
  std::optional<std::uint64_t> downloadSize;  // the archive's size, named only when set
};

// The update archive the server hands out below "/updates/": `name` and, when a signature is
// set, `name` + ".sig". An empty name serves nothing.
struct UpdateArchive {
  std::string name;
  std::string content;
  std::optional<std::string> signature;  // absent: the ".sig" answers 404
};

// A problem report posted by an agent.
struct ProblemReport {
  std::string email;
  std::string message;
  std::string logfile;  // the agent sends a placeholder, never its log
};

// Everything the server knows. Not thread-safe: ServerState's lock guards it.
struct ServerModel {
  UserDirectory users;
  std::map<std::string, Workspace> workspaces;  // by workspace id
  UploadBatches uploads;
  std::uint64_t nextWorkspaceNumber = 1001;

  // Not kept in the data folder: they come from the command line or the test at every start.
  ServerLimits limits;
  UpdateManifest update;
  UpdateArchive updateArchive;
  std::vector<std::string> statistics;  // report lines in arrival order
  std::vector<ProblemReport> problemReports;

  Workspace& WorkspaceOf(const UserAccount& account) { return workspaces.at(account.workspaceId); }
};

}  // namespace ZEVRef
