#pragma once

// The end of a signed-in test session on a main loop that the test drives.

#include <boost/shared_ptr.hpp>
#include <chrono>

#include "platform/mainloop/PlainMainLoop.h"
#include "serverapi/PendingServerCallRegistry.h"
#include "session/SessionTestSupport.h"

namespace ZEVTest {

// A call that has delivered its answer still posts its last step from its own thread: lets
// every call land before the session goes, or it outlives the test. Then shuts the session
// down and runs the deliveries still queued, which hold calls. Call on the main loop's thread.
inline void EndTestSession(boost::shared_ptr<TestSession>& session, ZEV::PlainMainLoop& loop) {
  const auto registry = boost::dynamic_pointer_cast<ZEV::PendingServerCallRegistry>(
      session->GetCallManager() ? session->GetCallManager()->GetRegistry() : nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (registry && registry->PendingCallCount() != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    loop.RunOnce(boost::posix_time::milliseconds(50));
  }
  session->Shutdown();
  session.reset();
  loop.RunPending();
  loop.RunPending();
}

}  // namespace ZEVTest
