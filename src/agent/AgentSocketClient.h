#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ZEV {

// The client side of the running agent's socket (see AgentSocketServer): one request line, one
// answer line. A second start of the agent and tarnwickctl speak through it.
//
// Thread contract: any thread without an event loop of its own to serve; each call opens and
// closes its own connection.
class AgentSocketClient {
 public:
  // Waits until the socket accepts a connection, sends "reopen" and waits for the answer.
  // False when no agent answered within the limit.
  static bool SendReopen(const std::string& socketPath, std::chrono::milliseconds limit);
  // Sends one request line (without newline) and returns the answer line without its newline;
  // nothing when no agent answered within the limit.
  static std::optional<std::string> Ask(const std::string& socketPath, const std::string& line,
                                        std::chrono::milliseconds limit);
};

}  // namespace ZEV
