#pragma once

#include <string>

namespace ZEV {

// The user's base folders as the XDG Base Directory rules give them: a
// variable that is unset, empty or not an absolute path falls back to its
// default below the home folder. Values are native (UTF-8) bytes without a
// trailing "/". Reads the environment on every call; any thread may call.
class XdgFolders {
 public:
  // $HOME, else the password database's home for the real user ID.
  static std::string Home();
  static std::string DataHome();    // $XDG_DATA_HOME, default ~/.local/share
  static std::string StateHome();   // $XDG_STATE_HOME, default ~/.local/state
  static std::string CacheHome();   // $XDG_CACHE_HOME, default ~/.cache
  static std::string ConfigHome();  // $XDG_CONFIG_HOME, default ~/.config
};

}  // namespace ZEV
