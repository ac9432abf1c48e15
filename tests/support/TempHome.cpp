/*
 * Gives tests throwaway folders that disappear with the object owning them. One kind also points
 * HOME and the XDG variables into its folder and puts the old values back at the end, so code that
 * looks up user folders stays inside it. The environment belongs to the whole process, so objects
 * of that kind whose lifetimes overlap must be destroyed in reverse order of creation.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ZEVTest {
namespace {

std::string MakeTempFolder(const char* prefix) {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X characters in place, so on success pattern holds the name of the
  // new folder, which only its owner can access.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  return pattern;
}

// Runs from destructors, so errors go into ec instead of being thrown, and a folder that cannot be
// removed is left behind.
void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Tests make read-only folders; give write access back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      // Access is added before the iterator advances, because it opens the folder on the next
      // step. Symbolic links are skipped, since the change would reach their target, possibly
      // outside the tree.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The iterator visits only what lies below path, so the top folder needs its own change.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

}  // namespace

TempHome::TempHome() : path_(MakeTempFolder("tarnwick-home-")) {
  const std::map<std::string, std::string> vars = {
      {"HOME", path_},
      {"XDG_CONFIG_HOME", path_ + "/.config"},
      {"XDG_DATA_HOME", path_ + "/.local/share"},
      {"XDG_STATE_HOME", path_ + "/.local/state"},
      {"XDG_CACHE_HOME", path_ + "/.cache"},
      {"XDG_RUNTIME_DIR", path_ + "/.run"},
  };
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    // An unset variable is stored as nullopt and an empty one as "", so the destructor can tell
    // whether to set or unset it.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::filesystem::create_directories(path_ + "/.run");
  // Replaces the mode rather than adding to it, because a runtime folder must be closed to
  // everyone but its owner.
  std::filesystem::permissions(path_ + "/.run", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // The variables are restored first, so they no longer name the folder when it goes away.
  RemoveTree(path_);
}

std::string TempHome::Sub(const std::string& relative) const { return path_ + "/" + relative; }

// Leaves the environment alone, for tests that need only a place for files.
TempDir::TempDir() : path_(MakeTempFolder("tarnwick-test-")) {}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Sub(const std::string& relative) const { return path_ + "/" + relative; }

}  // namespace ZEVTest
