/*
 * Builds a null-terminated argument array, starts the program with the parent's environment, and
 * leaves the wait for its end to a detached thread. A true result says only that the program
 * started, not how it ended.
 */
#include "platform/desktop/DetachedProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

extern char** environ;

namespace ZEV {

bool DetachedProcess::Spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    return false;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    // posix_spawnp wants char* but does not write to the texts. The pointers borrow from argv,
    // which outlives the call.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUtils,
                 L"Cannot start " << UTF8ToWide(argv[0]) << L": "
                                  << UTF8ToWide(std::strerror(error)));
    return false;
  }
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace ZEV
