#pragma once

#include <cstddef>
#include <cstdint>

namespace ZEVRef {

// How long the server waits for a client.
struct ConnectionLimits {
  int headerTimeoutSeconds = 10;  // the request line and the headers, from their first byte
  int idleTimeoutSeconds = 5;     // any read or write that makes no progress at all
  int bodyGraceSeconds = 10;      // a body may start slowly...
  std::uint64_t bodyMinBytesPerSecond = 1024;  // ...but then arrives at least this fast on average
  int keepAliveSeconds = 60;                   // an idle kept-alive connection
  std::size_t keepAliveRequests = 100000;      // requests served on one connection
  std::size_t maxConnections = 256;            // served at once; further connections wait
};

}  // namespace ZEVRef
