#include "FaultMode.h"

#include <gtest/gtest.h>

#include "support/WaitFor.h"

namespace ZEVE2E {

namespace {

// Prefixes of the requests that carry a pass's changes.
const char* const kChangePaths[] = {"/files", "/folders"};

// How long a request waits in the server while its token is made to expire. The token expires
// as soon as the request is held (a condition, not a guess); this only keeps it held meanwhile.
constexpr std::int64_t kHoldMs = 1500;

}  // namespace

std::string FaultModeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::kNone:
      return "NoFault";
    case FaultMode::kDroppedConnection:
      return "DroppedConnection";
    case FaultMode::kServerErrors:
      return "ServerErrors";
    case FaultMode::kExpiredToken:
      return "ExpiredToken";
  }
  return "?";
}

PassResult PassWithFault(Client& client, ScenarioServer& server, FaultMode mode) {
  if (mode == FaultMode::kNone) {
    return client.TrySync();
  }
  auto& faults = server.Ref().Faults();
  switch (mode) {
    case FaultMode::kNone:
      break;
    case FaultMode::kDroppedConnection:
      for (const char* path : kChangePaths) {
        server.DropAfter(path, "", 1, 20);
      }
      break;
    case FaultMode::kServerErrors:
      for (const char* path : kChangePaths) {
        server.FailWithStatus(path, "", 3, 500);
      }
      break;
    case FaultMode::kExpiredToken:
      for (const char* path : kChangePaths) {
        server.Delay(path, "", 1, kHoldMs);
      }
      break;
  }
  const std::uint64_t strikes = faults.Strikes();
  client.StartSync();
  if (mode == FaultMode::kExpiredToken) {
    const bool held = ZEVTest::WaitFor(
        [&] { return server.RequestsHeld() > 0 || !client.Running(); }, std::chrono::minutes(2));
    EXPECT_TRUE(held);
    server.ExpireTokens();
  }
  const PassResult result = client.FinishSync();
  EXPECT_GT(faults.Strikes(), strikes) << "the fault " << mode << " never struck";
  server.ClearFaults();
  return result;
}

void KillAtHeldRequest(Client& client, ScenarioServer& server, const std::string& pathPrefix,
                       const std::string& method) {
  const std::chrono::minutes limit(2);
  server.Delay(pathPrefix, method, 1, 2000);
  client.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0; }, limit));
  client.Kill();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() == 0; }, limit));
  server.ClearFaults();
}

}  // namespace ZEVE2E
