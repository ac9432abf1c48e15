/*
 * Runs the whole uninstallation for one user. It first makes sure that no agent runs, asking
 * through the alerts object and sending "quit" over the agent's socket, and goes no further while
 * one does. Then it clears secrets, desktop entries, settings and the administration folder,
 * carrying on after failures, and finally renames the workspace. The order matters: the account
 * name comes from the settings file, so it has to be read before that file is deleted.
 */
#include "uninstaller/Uninstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

#include "foundation/TextUtils.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/settings/PosixFiles.h"
#include "platform/settings/SettingsFile.h"
#include "uninstaller/AgentSocketLine.h"
#include "uninstaller/SafeFileName.h"
#include "uninstaller/TreeRemoval.h"

namespace ZEV {
namespace {

// An agent busy with a pass may take a moment to answer; one that takes the connection but
// never answers still counts as running.
constexpr std::chrono::seconds kAnswerLimit{5};

// Whether another process holds the agent's instance lock. A shared lock taken for a moment
// conflicts with the agent's exclusive one and with nothing else.
bool InstanceLockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return false;  // no agent ever ran here
  }
  int result = 0;
  // Retried only when a signal interrupted the call; LOCK_NB keeps it from waiting for the agent
  // to let go.
  while ((result = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  // Only a conflicting lock counts as held; another error reads as no agent. Closing the
  // descriptor gives back a lock that was obtained.
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Empty when the settings hold no user name, which makes uninstall() skip the keychains.
std::wstring AccountName(const std::string& settingsFile) {
  const SettingsFile::LoadResult settings = SettingsFile::Load(settingsFile, false);
  const auto username = settings.values.find(L"Username");
  return username == settings.values.end() ? std::wstring() : username->second;
}

}  // namespace

// The alerts object is kept by reference and must outlive this one.
Uninstaller::Uninstaller(UninstallPlaces places, IUninstallAlerts& alerts,
                         SpecialClassRemovers::Keychains keychains,
                         std::chrono::milliseconds quitWait)
    : mPlaces(std::move(places)),
      mAlerts(alerts),
      mKeychains(std::move(keychains)),
      mQuitWait(quitWait) {}

SpecialClassRemovers::Keychains Uninstaller::UserKeychains(const UninstallPlaces& places) {
  SpecialClassRemovers::Keychains keychains;
  std::string reason;
  if (SecretServiceKeychain::Probe(reason)) {
    keychains.push_back(boost::make_shared<SecretServiceKeychain>());
  }
  keychains.push_back(boost::make_shared<FileKeychain>(places.secretsFile));
  return keychains;
}

bool Uninstaller::AgentAnswers() const {
  std::string answer;
  return AgentSocketLine::Ask(mPlaces.agentSocket, "hello", kAnswerLimit, answer) !=
         AgentSocketLine::Outcome::kNoAgent;
}

bool Uninstaller::AgentRuns() const {
  // The lock is looked at only when the socket shows no agent.
  return AgentAnswers() || InstanceLockHeld(mPlaces.agentLock);
}

bool Uninstaller::isZEVAppRunning() {
  bool running = AgentRuns();
  // Asks again each round, without a limit, until the agent is gone or the user cancels.
  while (running) {
    if (!mAlerts.AskToCloseRunningAgent()) {
      break;
    }
    std::string answer;
    // Outcome and answer are ignored: the check after the wait decides whether the agent has left.
    AgentSocketLine::Ask(mPlaces.agentSocket, "quit", kAnswerLimit, answer);
    std::this_thread::sleep_for(mQuitWait);
    running = AgentRuns();
  }
  return running;
}

void Uninstaller::backupToAvailableBackupName() {
  const std::string target = SafeFileName::makeSafeFileName(mPlaces.backupBase);
  if (target.empty()) {
    std::cerr << "Every backup name is taken: " << mPlaces.workspace << " stays" << std::endl;
    return;
  }
  // Renaming never replaces: a backup made meanwhile under that name stays as it is.
  if (!RenameNoReplace(mPlaces.workspace, target)) {
    std::cerr << "Workspace not renamed to " << target << ": " << std::strerror(errno) << std::endl;
  }
}

bool Uninstaller::uninstall() {
  if (isZEVAppRunning()) {
    return false;
  }
  const std::wstring account = AccountName(mPlaces.settingsFile);
  if (!account.empty()) {
    SpecialClassRemovers::removeKeychainStuff(account, mKeychains);
  }
  SpecialClassRemovers::removePathToSidebar(mPlaces.workspace, mPlaces.bookmarksFile);
  SpecialClassRemovers::removePathToLoginItems(mPlaces.program, mPlaces.autostartFolder);
  SpecialClassRemovers::removeExtension(mPlaces.extensionFile, mPlaces.homeTrash);
  // A settings file that is already absent is no failure.
  if (::unlink(mPlaces.settingsFile.c_str()) != 0 && errno != ENOENT) {
    std::cerr << "Settings not removed: " << std::strerror(errno) << std::endl;
  }
  // Checked before the workspace is renamed: if the workspace is a link, its target can be
  // resolved only while the link is still in place.
  if (mPlaces.AdminFolderMeetsWorkspace()) {
    std::cerr << "Administration folder " << mPlaces.adminFolder
              << " is, holds or lies inside the workspace: not removed" << std::endl;
  } else if (!TreeRemoval::RemoveWithoutFollowingLinks(mPlaces.adminFolder)) {
    std::cerr << "Administration folder not fully removed: " << mPlaces.adminFolder << std::endl;
  }
  backupToAvailableBackupName();
  return true;
}

}  // namespace ZEV
