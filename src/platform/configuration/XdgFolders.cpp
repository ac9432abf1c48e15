/*
 * Resolves the base folders in two layers: the byte forms read the environment and fall back to a
 * default below the home folder, and the wide forms convert the result. Home itself comes from
 * HOME, then the password database, then "/". The conversion that can fail is kept out of the byte
 * forms.
 */
#include "platform/configuration/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

// The size test keeps a lone "/": "/data//" becomes "/data" and "//" becomes "/".
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder;
}

std::string BaseFolderBytes(const char* variable, const char* defaultBelowHome) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and must be ignored.
  if (value != nullptr && value[0] == '/') {
    return WithoutTrailingSlashes(value);
  }
  const std::string home = XdgFolders::HomeBytes();
  // A home of "/" is dropped before joining, which gives "/.config" and not "//.config".
  return (home == "/" ? std::string() : home) + "/" + defaultBelowHome;
}

// The home folder that the password database gives a user, by name or (for
// null) by the real user ID; "" when there is none.
std::string PasswordHome(const char* user) {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to suggest, hence the fallback. An entry too large for
  // the buffer yields an error and counts as not found.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = user != nullptr
                        ? getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                        : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  // An unknown user is no error to these calls: they return 0 and leave found null, so both are
  // tested.
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
    return std::string();
  }
  // pw_dir points into buffer, so the text is copied out before buffer is freed.
  return found->pw_dir;
}

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  if (!TryUTF8ToWide(path, wide)) {
    ZEV_THROW(ZEVLOG::kConfig, ApplicationException("Folder path is not valid UTF-8"));
  }
  return wide;
}

}  // namespace

std::string XdgFolders::HomeBytes() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return WithoutTrailingSlashes(home);
  }
  const std::string fromDatabase = PasswordHome(nullptr);
  // Never empty, so callers can append to it and still get an absolute path from the database
  // fallback.
  return fromDatabase.empty() ? "/" : WithoutTrailingSlashes(fromDatabase);
}

std::string XdgFolders::UserHomeBytes(const std::string& user) {
  return PasswordHome(user.c_str());
}

std::string XdgFolders::StateHomeBytes() {
  return BaseFolderBytes("XDG_STATE_HOME", ".local/state");
}

std::string XdgFolders::ConfigHomeBytes() { return BaseFolderBytes("XDG_CONFIG_HOME", ".config"); }

std::wstring XdgFolders::Home() { return Wide(HomeBytes()); }

std::wstring XdgFolders::DataHome() {
  return Wide(BaseFolderBytes("XDG_DATA_HOME", ".local/share"));
}

std::wstring XdgFolders::StateHome() { return Wide(StateHomeBytes()); }

std::wstring XdgFolders::CacheHome() { return Wide(BaseFolderBytes("XDG_CACHE_HOME", ".cache")); }

std::wstring XdgFolders::ConfigHome() { return Wide(ConfigHomeBytes()); }

}  // namespace ZEV
