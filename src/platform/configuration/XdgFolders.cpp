#include "platform/configuration/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ZEV {
namespace {

std::string BaseFolder(const char* variable, const char* defaultBelowHome) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and must be ignored.
  if (value != nullptr && value[0] == '/') {
    std::string folder(value);
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    return folder;
  }
  return XdgFolders::Home() + "/" + defaultBelowHome;
}

}  // namespace

std::string XdgFolders::Home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    std::string folder(home);
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    return folder;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return "/";
}

std::string XdgFolders::DataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

std::string XdgFolders::StateHome() { return BaseFolder("XDG_STATE_HOME", ".local/state"); }

std::string XdgFolders::CacheHome() { return BaseFolder("XDG_CACHE_HOME", ".cache"); }

std::string XdgFolders::ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

}  // namespace ZEV
