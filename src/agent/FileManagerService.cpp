/*
 * Maps the verb of a parsed request to calls on the controller and formats what comes back as one
 * answer line. Paths from clients are first made relative to the workspace folder; ItemStatus and
 * Share then join them to it again, so the controller sees the agent's own spelling. Those two
 * status queries, ItemStatus and SyncState, turn exceptions into neutral answers, while failures
 * elsewhere in Answer become "error failed". ChangedPaths works the other way, from a relative
 * path to the absolute ones that subscribers hear about.
 */
#include "agent/FileManagerService.h"

#include <QCoreApplication>
#include <QUrl>
#include <exception>
#include <optional>

#include "agent/WorkspaceRelativePath.h"
#include "foundation/Log.h"

namespace ZEV {
namespace {

const QByteArray kOk = QByteArrayLiteral("ok");
// Has the same shape as a real ItemStatus answer: a leading 0 in place of 1, then zeros where the
// folder, owner and share types go.
const QByteArray kOutOfWorkspace = QByteArrayLiteral("ok 0 0 0 0");

QByteArray Ok(const std::string& value) { return kOk + ' ' + FileManagerRequest::Encode(value); }

// The item's absolute path as the agent spells it: the workspace folder, then the relative path.
std::string Below(std::string folder, const std::string& relative) {
  // Trailing slashes go, but a lone "/" stays: "/w//" with "a" gives "/w/a", and "/" with "a"
  // gives "/a".
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder + (folder == "/" ? "" : "/") + relative;
}

}  // namespace

QByteArray FileManagerService::Answer(const FileManagerRequest& request) {
  const std::string& verb = request.verb;
  const auto& args = request.arguments;
  try {
    // Indexing args without a check relies on Parse having matched the argument count to the verb,
    // which is why the request must be valid.
    if (verb == "item-status") {
      return ItemStatus(args[0]);
    }
    if (verb == "sync-state") {
      return SyncState(args[0]);
    }
    if (verb == "share") {
      return Share(args[0], args[1]);
    }
    if (verb == "workspace-path") {
      return Ok(mController.WorkspaceFolder());
    }
    if (verb == "pause-title") {
      // The title names what a click would do, not the present state.
      return Ok(QCoreApplication::translate("FileManagerService", mController.IsPaused()
                                                                      ? "Resume Sync"
                                                                      : "Pause Sync")
                    .toStdString());
    }
    if (verb == "open-home") {
      return OpenHome();
    }
    if (verb == "hello") {
      mController.RaiseIfPlainWindowShown();
    } else if (verb == "show-workspace") {
      mController.ShowWorkspace();
    } else if (verb == "toggle-pause") {
      mController.TogglePause();
    } else if (verb == "sync-now") {
      mController.SyncNow();
    } else {
      // Reached by verbs that Parse accepts but this service does not serve, such as "quit".
      return QByteArrayLiteral("error unavailable");
    }
    return kOk;
  } catch (const std::exception& e) {
    // Answer is called from the socket's read handler, so a controller that throws must still end
    // in an answer line.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kPearl,
                 L"File-manager request failed: " << QString::fromUtf8(e.what()).toStdWString());
    return QByteArrayLiteral("error failed");
  }
}

std::vector<std::string> FileManagerService::ChangedPaths(std::string relativePath) {
  std::vector<std::string> paths;
  std::string folder;
  try {
    folder = mController.WorkspaceFolder();
  } catch (const std::exception& e) {
    // Runs from the event loop: nothing may escape, and without the folder there is no path.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kPearl,
                 L"No workspace folder for a changed item: "
                     << QString::fromUtf8(e.what()).toStdWString());
    return paths;
  }
  // Cuts the last component each round: "a/b/c" below "/w" gives "/w/a/b/c", "/w/a/b" and "/w/a",
  // then the path is empty and the loop ends.
  while (!relativePath.empty()) {
    paths.push_back(Below(folder, relativePath));
    const size_t slash = relativePath.rfind('/');
    relativePath.resize(slash == std::string::npos ? 0 : slash);
  }
  return paths;
}

QByteArray FileManagerService::ItemStatus(const std::string& path) {
  // Never fails: whatever goes wrong, the client is told the item is not in the workspace.
  try {
    if (!mController.IsSignedIn()) {
      return kOutOfWorkspace;
    }
    const std::string folder = mController.WorkspaceFolder();
    const auto relative = WorkspaceRelativePath::Of(folder, path);
    // An empty relative path is treated like one outside the workspace.
    if (!relative || relative->empty()) {
      return kOutOfWorkspace;
    }
    const FolderStatus status = mController.StatusForPath(Below(folder, *relative));
    return QByteArrayLiteral("ok 1 ") + QByteArray::number(status.folderType) + ' ' +
           QByteArray::number(status.ownerType) + ' ' + QByteArray::number(status.shareType);
  } catch (...) {
    return kOutOfWorkspace;
  }
}

QByteArray FileManagerService::SyncState(const std::string& path) {
  try {
    // Unlike ItemStatus, this lets an empty relative path through, and hands the controller the
    // relative path rather than an absolute one.
    const auto relative = WorkspaceRelativePath::Of(mController.WorkspaceFolder(), path);
    if (!relative) {
      return QByteArrayLiteral("ok 0");
    }
    return kOk + ' ' + QByteArray::number(mController.SyncStateForPath(*relative));
  } catch (...) {
    return QByteArrayLiteral("ok 0");
  }
}

QByteArray FileManagerService::Share(const std::string& path, const std::string& manage) {
  // Parse checks only that this argument is present and well encoded, so its value is checked
  // here.
  if (manage != "0" && manage != "1") {
    return QByteArrayLiteral("error bad-arguments");
  }
  const std::string folder = mController.WorkspaceFolder();
  const auto relative = WorkspaceRelativePath::Of(folder, path);
  // A path outside the workspace opens nothing, yet the client still gets "ok".
  if (relative && !relative->empty()) {
    mController.StartShare(Below(folder, *relative), manage == "1");
  }
  return kOk;
}

QByteArray FileManagerService::OpenHome() {
  const QUrl link(QString::fromStdString(mController.HomePageLink()), QUrl::StrictMode);
  const QString scheme = link.scheme().toLower();
  // Only a web address with a host is passed on to be opened; a "file:" link, for example, ends in
  // "error no-web-link".
  if (!link.isValid() || link.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    return QByteArrayLiteral("error no-web-link");
  }
  mController.OpenLink(link.toString().toStdString());
  return kOk;
}

}  // namespace ZEV
