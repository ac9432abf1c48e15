#pragma once

#include <ostream>
#include <string>

#include "Client.h"
#include "ScenarioServer.h"

namespace ZEVE2E {

// A server fault that strikes in the middle of a pass: on the requests that carry the pass's
// changes (file transfers, renames, moves and deletes below "/files" and "/folders"), after the
// client has signed in and read the workspace.
enum class FaultMode {
  kNone,
  kDroppedConnection,  // the answer is cut off after a few bytes
  kServerErrors,       // HTTP 500 to several requests in a row
  kExpiredToken,       // the sign-in token expires while a request is on its way
};

std::string FaultModeName(FaultMode mode);
inline std::ostream& operator<<(std::ostream& out, FaultMode mode) {
  return out << FaultModeName(mode);
}

// Runs one pass of `client` with the fault striking; the pass may fail. The fault is gone
// afterwards. Fails the test when the fault found no request to strike.
PassResult PassWithFault(Client& client, ScenarioServer& server, FaultMode mode);

// Kills the client's pass at the first request below `pathPrefix` with `method`, which the server
// holds a moment and then carries out all the same.
void KillAtHeldRequest(Client& client, ScenarioServer& server, const std::string& pathPrefix,
                       const std::string& method);

}  // namespace ZEVE2E
