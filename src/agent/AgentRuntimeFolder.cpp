/*
 * Picks one folder from the environment and derives the lock and socket paths from it. Prepare
 * creates and checks that folder, while the two path methods only build strings and touch nothing
 * on disk.
 */
#include "agent/AgentRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "agent/StartupProblem.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/settings/PrivateFolder.h"

namespace ZEV {

std::string AgentRuntimeFolder::Folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty or relative value counts as unset, so the result does not depend on the current
  // directory.
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/Tarnwick";
  }
  return WideToUTF8(XdgFolders::CacheHome()) + "/Tarnwick/run";
}

std::string AgentRuntimeFolder::Prepare() {
  const std::string folder = Folder();
  if (!MakeFolders(folder, 0700)) {
    throw StartupProblem(UTF8ToWide(folder), UTF8ToWide(std::strerror(errno)));
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link at this name fails S_ISDIR even when it points
  // to a folder.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    throw StartupProblem(UTF8ToWide(folder), L"the folder does not belong to this user");
  }
  // 077 masks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and stays.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    throw StartupProblem(UTF8ToWide(folder), UTF8ToWide(std::strerror(errno)));
  }
  return folder;
}

std::string AgentRuntimeFolder::LockFilePath() { return Folder() + "/agent.lock"; }

std::string AgentRuntimeFolder::SocketPath() { return Folder() + "/agent.sock"; }

}  // namespace ZEV
