#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ZEV {

// The processes of the current user, read from /proc. Processes of other users are never
// listed, so nothing here can reach them. Stateless; any thread.
class UserProcesses {
 public:
  // The processes running the program file (the same file by device and inode, so a link or
  // another path to it counts too). A process that has ended is not listed, even before its
  // parent has collected it.
  static std::vector<pid_t> RunningProgram(const std::string& program);
  // Whether a process runs under the command name (the kernel's "comm", at most 15 bytes).
  static bool AnyNamed(const std::string& name);
};

}  // namespace ZEV
