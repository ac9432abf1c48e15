#pragma once

#include <string>

namespace ZEV {

// The agent's folder for its lock file and socket: $XDG_RUNTIME_DIR/Tarnwick, or, without
// that variable, $XDG_CACHE_HOME/Tarnwick/run. Made with mode 0700 and checked to be a real
// folder of this user, so that no other user can plant the lock or the socket.
class AgentRuntimeFolder {
 public:
  // The folder, made when missing; throws StartupProblem when it cannot be made or is not
  // this user's own.
  static std::string Prepare();
  static std::string LockFilePath();
  static std::string SocketPath();

 private:
  static std::string Folder();
};

}  // namespace ZEV
