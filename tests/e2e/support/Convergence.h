#pragma once

#include <initializer_list>
#include <string>

#include "Client.h"
#include "ScenarioServer.h"

namespace ZEVE2E {

// Name of the agent's download temporary files; none may stay in a workspace.
inline constexpr const char* kDownloadTempPrefix = ".tarnwick-download-";

// Each client's tree equals the server's tree (names and MD5s), less the folders the client has
// deselected; no download temporary file is left in a workspace; and every content in the
// ledger is present by MD5 on the server and on each client that holds its folder.
void ExpectConverged(std::initializer_list<Client*> clients, ScenarioServer& server);
inline void ExpectConverged(Client& a, Client& b, ScenarioServer& server) {
  ExpectConverged({&a, &b}, server);
}

// One more pass transfers nothing, changes no file on disk (names, contents, modification
// times) and changes nothing on the server.
void ExpectQuiet(Client& client, ScenarioServer& server);

}  // namespace ZEVE2E
