#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ZEVE2E {

// A program run as a child process, its standard output and error going to files.
// Not thread-safe: the thread that started it waits for it and kills it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Throws std::runtime_error when the program cannot be started.
  void Start(const std::vector<std::string>& argv, const std::string& stdoutFile,
             const std::string& stderrFile);
  bool Running();
  // Waits until the child ends; -1 when `limit` passed first (the child is then killed).
  // The limit only ends a child that would otherwise hang a test.
  int Wait(std::chrono::steady_clock::duration limit);
  // SIGKILL, then reaps it.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  int status_ = 0;
};

}  // namespace ZEVE2E
