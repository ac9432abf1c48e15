#include "agent/extension/UserProcesses.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace ZEV {
namespace {

// Calls `visit` with the /proc folder of every process of this user; stops when it says so.
void ForEachOwnProcess(const std::function<bool(pid_t, const std::string&)>& visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return;
  }
  const uid_t self = getuid();
  while (const dirent* item = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') {
      continue;
    }
    const std::string folder = std::string("/proc/") + item->d_name;
    struct stat owner {};
    if (stat(folder.c_str(), &owner) != 0 || owner.st_uid != self) {
      continue;
    }
    if (!visit(static_cast<pid_t>(pid), folder)) {
      break;
    }
  }
  closedir(proc);
}

}  // namespace

std::vector<pid_t> UserProcesses::RunningProgram(const std::string& program) {
  std::vector<pid_t> found;
  struct stat wanted {};
  if (stat(program.c_str(), &wanted) != 0) {
    return found;
  }
  ForEachOwnProcess([&](pid_t pid, const std::string& folder) {
    // An ended process that was not collected yet has no executable any more.
    struct stat running {};
    if (stat((folder + "/exe").c_str(), &running) == 0 && running.st_dev == wanted.st_dev &&
        running.st_ino == wanted.st_ino) {
      found.push_back(pid);
    }
    return true;
  });
  return found;
}

bool UserProcesses::AnyNamed(const std::string& name) {
  bool found = false;
  ForEachOwnProcess([&](pid_t, const std::string& folder) {
    std::string comm;
    std::getline(std::ifstream(folder + "/comm"), comm);
    found = comm == name;
    return !found;
  });
  return found;
}

}  // namespace ZEV
