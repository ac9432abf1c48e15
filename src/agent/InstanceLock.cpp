/*
 * Opens the lock file once, keeps the descriptor in mFd and tries for an exclusive flock without
 * blocking, which AcquireWithin repeats until its deadline; the lock lasts until the destructor
 * closes the descriptor.
 */
#include "agent/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "agent/StartupProblem.h"
#include "foundation/TextUtils.h"

namespace ZEV {

InstanceLock::InstanceLock(std::string path) : mPath(std::move(path)) {}

InstanceLock::~InstanceLock() {
  if (mFd >= 0) {
    ::close(mFd);
  }
}

bool InstanceLock::TryAcquire() {
  if (mFd < 0) {
    // O_CLOEXEC matters here: an flock belongs to the open file description, so a program started
    // by the agent would otherwise inherit it and could keep the lock held.
    mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mFd < 0) {
      throw StartupProblem(UTF8ToWide(mPath), UTF8ToWide(std::strerror(errno)));
    }
  }
  while (::flock(mFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return false;
    }
    if (errno != EINTR) {
      throw StartupProblem(UTF8ToWide(mPath), UTF8ToWide(std::strerror(errno)));
    }
  }
  return true;
}

bool InstanceLock::AcquireWithin(std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!TryAcquire()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    // flock has no timed wait; the agent that holds the lock is on its way out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace ZEV
