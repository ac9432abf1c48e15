#pragma once

#include <string>
#include <vector>

namespace ZEV {

// Starts a program found on PATH with an argument vector: no shell, so no argument is ever
// read as code. Standard input is /dev/null. A thread of its own waits for the child, so no
// zombie is left and the caller never blocks on it. Any thread may call.
class DetachedProcess {
 public:
  // argv[0] is the program. False (logged) when it could not be started.
  static bool Spawn(const std::vector<std::string>& argv);
};

}  // namespace ZEV
