#pragma once

namespace ZEV {

// The side an operation changes, carried by the events of operations that
// can take place on either side.
enum ESynchronizationDirection {
  kLocalToRemote = 0,  // the operation changes the server
  kRemoteToLocal = 1,  // the operation changes the local workspace
};

}  // namespace ZEV
