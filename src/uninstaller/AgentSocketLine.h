#pragma once

#include <chrono>
#include <string>

namespace ZEV {

// One request line to the running agent's socket and its answer line, over a plain Unix
// socket (the uninstaller links none of the agent's libraries). Any thread; no state.
class AgentSocketLine {
 public:
  enum class Outcome {
    kNoAgent,   // nothing takes connections on the socket
    kAnswered,  // answer holds the line, without its line feed
    kSilent,    // an agent took the connection but gave no answer within the limit
  };
  static Outcome Ask(const std::string& socketPath, const std::string& line,
                     std::chrono::milliseconds limit, std::string& answer);
};

}  // namespace ZEV
