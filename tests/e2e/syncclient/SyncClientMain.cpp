// tarnwick-syncclient: one installation of the agent's synchronisation, run from a shell or a
// test. See Usage below.

#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "SyncClient.h"

namespace {

// The option and command names here are matched by hand in main, so a change to either has to be
// made in both places. The summary line and the watch lines quoted here are printed by SyncClient
// and must stay in step with it too.
constexpr const char* kUsage =
    "usage: tarnwick-syncclient --home DIR --server URL --user EMAIL:PASSWORD [--ca FILE]\n"
    "                           [--fault TEST:CODE[:NUMBYTES]] [--zero-byte-downloads] COMMAND\n"
    "options:\n"
    "  --fault TEST:CODE[:NUMBYTES]\n"
    "                       every call of the fault-injection test point TEST throws the\n"
    "                       exception of CODE in this run (and in no later one); NUMBYTES is\n"
    "                       the byte count between two breaks of BreakUpload and BreakDownload\n"
    "  --zero-byte-downloads\n"
    "                       downloads leave every body unread in this run\n"
    "commands:\n"
    "  sync                 sign in, run one pass, print uploads=N downloads=N conflicts=N errors=N\n"
    "  watch --seconds S    run the controller with the file watcher for S seconds, printing\n"
    "                       \"pass started\" and \"pass ended: complete|failed: WHY\" lines;\n"
    "                       after its line \"watch started\", SIGUSR1 asks for a pass and\n"
    "                       SIGTERM stops the watch early\n"
    "  select FOLDER        synchronise FOLDER (a path below the workspace) from the next pass\n"
    "  deselect FOLDER      keep FOLDER off this computer from the next pass\n";

// Returns 2 for a wrong command line, so that a calling script can tell it from 1, which stands
// for a run that failed. The text goes to stderr, leaving stdout to the answers of the commands.
int Usage(const std::string& problem) {
  std::cerr << "tarnwick-syncclient: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ZEVE2E::SyncClientOptions options;
  std::vector<std::string> command;
  // Stays -1 unless --seconds is given, which makes a watch without a duration fail the check
  // further down.
  int seconds = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches none of the value branches and ends up
    // reported as an unknown option.
    const bool hasValue = i + 1 < argc;
    if (arg == "--home" && hasValue) {
      options.home = argv[++i];
    } else if (arg == "--server" && hasValue) {
      options.server = argv[++i];
    } else if (arg == "--user" && hasValue) {
      const std::string user = argv[++i];
      // Only the first colon separates, so a password may hold colons itself: "a@b:x:y" gives the
      // user "a@b" and the password "x:y".
      const auto colon = user.find(':');
      if (colon == std::string::npos) {
        return Usage("--user needs EMAIL:PASSWORD");
      }
      options.user = user.substr(0, colon);
      options.password = user.substr(colon + 1);
    } else if (arg == "--ca" && hasValue) {
      options.caFile = argv[++i];
    } else if (arg == "--fault" && hasValue) {
      const std::string fault = argv[++i];
      const auto colon = fault.find(':');
      try {
        // Thrown only to reach the catch below, which gives a missing name, a code that is no
        // number and a bad byte count the same message.
        if (colon == std::string::npos || colon == 0) {
          throw std::invalid_argument("no test");
        }
        options.faultTest = fault.substr(0, colon);
        const auto second = fault.find(':', colon + 1);
        // Without a second colon, second is npos and the length becomes huge, which substr cuts at
        // the end of the text. For "T:5:100" the colons are at 1 and 3, so the length is 1 and the
        // code 5.
        options.faultCode = std::stoi(fault.substr(colon + 1, second - colon - 1));
        if (second != std::string::npos) {
          options.faultNumBytes = fault.substr(second + 1);
          // Checked as digits but kept as text, since the preference it ends up in is written as a
          // string.
          if (options.faultNumBytes.empty() ||
              options.faultNumBytes.find_first_not_of("0123456789") != std::string::npos) {
            throw std::invalid_argument("NUMBYTES");
          }
        }
      } catch (const std::exception&) {
        return Usage("--fault needs TEST:CODE[:NUMBYTES]");
      }
    } else if (arg == "--zero-byte-downloads") {
      options.zeroByteDownloads = true;
    } else if (arg == "--seconds" && hasValue) {
      try {
        seconds = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        return Usage("--seconds needs a number");
      }
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      command.push_back(arg);
    }
  }
  // Asked for with every command, even select and deselect, which do not sign in.
  if (options.home.empty() || options.server.empty() || options.user.empty()) {
    return Usage("--home, --server and --user are needed");
  }
  if (command.empty()) {
    return Usage("no command");
  }
  // Blocked before any thread starts, so that every thread inherits the mask: the watch takes
  // them from its main loop, and no thread of the agent sees a call broken by a handler.
  sigset_t controlSignals;
  sigemptyset(&controlSignals);
  sigaddset(&controlSignals, SIGUSR1);
  sigaddset(&controlSignals, SIGTERM);
  if (command[0] == "watch") {
    pthread_sigmask(SIG_BLOCK, &controlSignals, nullptr);
  }
  try {
    ZEVE2E::SyncClient client(options);
    if (command[0] == "sync" && command.size() == 1) {
      return client.Sync();
    }
    // Zero is allowed: the watch then ends at its first check of the clock.
    if (command[0] == "watch" && command.size() == 1 && seconds >= 0) {
      return client.Watch(seconds, controlSignals);
    }
    if ((command[0] == "select" || command[0] == "deselect") && command.size() == 2) {
      return client.Select(command[1], command[0] == "select");
    }
    return Usage("bad command");
  } catch (const std::exception& e) {
    // Reached for example when the workspace folder is missing; the client has been destroyed, and
    // so shut down, by then.
    std::cerr << "tarnwick-syncclient: " << e.what() << std::endl;
    return 1;
  }
}
