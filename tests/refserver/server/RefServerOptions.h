#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "http/ConnectionLimits.h"
#include "model/ServerLimits.h"
#include "model/ServerModel.h"
#include "session/RequestSignatureConstants.h"

namespace ZEVRef {

struct RefServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;                          // 0: an ephemeral port
  std::string publicHost = "127.0.0.1";  // host name put into the transfer host's URLs
  std::string dataDir;                   // empty: everything in memory
  std::vector<std::pair<std::string, std::string>> users;      // e-mail, password
  std::vector<std::pair<std::string, std::string>> samlUsers;  // e-mail, accepted assertion
  std::string certFile;                                        // both set: HTTPS
  std::string keyFile;
  bool enforceSignature = false;  // refuse requests without a signature
  std::string applicationKey = ZEV::RequestSignature::kDefaultApplicationKey;
  std::int64_t clockWindowSeconds = 300;
  std::int64_t clockSearchSeconds = 31LL * 24 * 3600;
  std::int64_t tokenLifetimeSeconds = 3600;
  bool testEndpoint = true;  // the loopback-only fault endpoint
  bool logRequests = false;
  bool recordRequests = false;              // keep every API request for RefServer::Requests()
  std::uint64_t maxBodyBytes = 4ULL << 20;  // REST request bodies; larger ones get 413
  ConnectionLimits connections;             // time-outs and keep-alive of client connections
  ServerLimits limits;
  UpdateManifest update;
  UpdateArchive updateArchive;
};

}  // namespace ZEVRef
