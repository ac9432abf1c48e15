/*
 * Spawns a program with its output going to files and collects its end with waitpid. A positive
 * pid_ stands for a child not yet reaped; Wait, Running and Kill all go through Reap, which keeps
 * the exit status and resets pid_ to -1.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ZEVE2E {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    Kill();
  }
}

void ChildProcess::Start(const std::vector<std::string>& argv, const std::string& stdoutFile,
                         const std::string& stderrFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a path to the program. It
  // returns the error number instead of setting errno.
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  pid_ = pid;
  status_ = 0;
}

bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0) {
    return true;
  }
  int status = 0;
  pid_t done;
  // A signal can interrupt waitpid without the child having ended, so the call is repeated.
  do {
    done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_ || done < 0) {
    status_ = status;
    pid_ = -1;
    return true;
  }
  return false;
}

bool ChildProcess::Running() { return !Reap(false); }

int ChildProcess::Wait(std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status_)) {
    return WEXITSTATUS(status_);
  }
  // Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
  return 128 + (WIFSIGNALED(status_) ? WTERMSIG(status_) : 0);
}

void ChildProcess::Kill() {
  // Without this check a pid of -1 would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
}

}  // namespace ZEVE2E
