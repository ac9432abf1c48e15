// tarnwick-refserver: runs the reference server until SIGINT or SIGTERM.

#include <signal.h>

#include <iostream>

#include "RefServer.h"
#include "main/CommandLine.h"

int main(int argc, char* argv[]) {
  ZEVRef::RefServerOptions options;
  std::string message;
  int exitCode = 0;
  if (!ZEVRef::ParseCommandLine(argc, argv, options, message, exitCode)) {
    (exitCode == 0 ? std::cout : std::cerr) << message;
    return exitCode;
  }
  // Block the stop signals before any thread starts, so that only sigwait receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    ZEVRef::RefServer server(options);
    server.Start();
    // Scripts that asked for port 0 read the chosen address from this line.
    std::cout << "tarnwick-refserver listening on " << server.BaseUrl() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "tarnwick-refserver: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
