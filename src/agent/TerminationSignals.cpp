/*
 * Carries termination signals into the Qt event loop through a pipe: the handler writes a byte,
 * and a socket notifier drains the pipe and runs the callback. The pipe is static because a signal
 * handler receives no object.
 */
#include "agent/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace ZEV {

int TerminationSignals::sPipe[2] = {-1, -1};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : mOnSignal(std::move(onSignal)) {
  // Non-blocking ends let the drain loop stop at an empty pipe and keep the handler from hanging
  // on a full one.
  if (::pipe2(sPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  mNotifier = new QSocketNotifier(sPipe[0], QSocketNotifier::Read, this);
  connect(mNotifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Several signals that arrive before the loop runs are drained together and give one callback.
    while (::read(sPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (mOnSignal) {
      mOnSignal();
    }
  });
  struct sigaction action {};
  action.sa_handler = &TerminationSignals::Handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal, &action, nullptr);
  }
}

TerminationSignals::~TerminationSignals() {
  // Handlers are reset before the pipe closes, so none writes to a closed or reused descriptor.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::signal(signal, SIG_DFL);
  }
  delete mNotifier;
  mNotifier = nullptr;
  for (int& fd : sPipe) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
}

void TerminationSignals::Handle(int) {
  const char byte = 1;
  // Nothing to do when the pipe is full: a quit is already pending.
  [[maybe_unused]] const ssize_t written = ::write(sPipe[1], &byte, 1);
}

}  // namespace ZEV
