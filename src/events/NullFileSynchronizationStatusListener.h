#pragma once

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEV {

// A status listener that ignores every event; raisers use it wherever no
// listener has been set.
class NullFileSynchronizationStatusListener : public IFileSynchronizationStatusListener {
 public:
  ~NullFileSynchronizationStatusListener() override {}
};

}  // namespace ZEV
