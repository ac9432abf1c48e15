#pragma once

#include <string>

namespace ZEV {

// The user's base folders as the XDG Base Directory rules give them: a
// variable that is unset, empty or not an absolute path falls back to its
// default below the home folder. Results have no trailing "/". The
// environment is read on every call; any thread may call.
// A folder whose path is not valid UTF-8 cannot be named in the core's wide
// text: the wide forms throw ApplicationException for it rather than
// returning a wrong or empty path.
class XdgFolders {
 public:
  // $HOME, else the password database's home of the real user ID.
  static std::string HomeBytes();
  // The password database's home of the named user; "" when unknown.
  static std::string UserHomeBytes(const std::string& user);
  // Native forms for callers that must not log or throw (the logger and the
  // preference store, which the logger reads).
  static std::string StateHomeBytes();
  static std::string ConfigHomeBytes();

  static std::wstring Home();
  static std::wstring DataHome();    // $XDG_DATA_HOME, default ~/.local/share
  static std::wstring StateHome();   // $XDG_STATE_HOME, default ~/.local/state
  static std::wstring CacheHome();   // $XDG_CACHE_HOME, default ~/.cache
  static std::wstring ConfigHome();  // $XDG_CONFIG_HOME, default ~/.config
};

}  // namespace ZEV
