// ctest-label: e2e
// Transfers that meet an unlucky server: a resumed upload whose batch the transfer host has
// given up.

#include <gtest/gtest.h>

#include <string>

#include "ScenarioRunner.h"
#include "support/RandomBytes.h"

namespace {

using namespace ZEVE2E;
using ZEVRef::FaultInjector;
using ZEVTest::RandomBytes;

void AddServerFault(ScenarioServer& server, FaultInjector::Kind kind, const std::string& pathPrefix,
                    const std::string& method, int count) {
  FaultInjector::Rule rule;
  rule.kind = kind;
  rule.pathPrefix = pathPrefix;
  rule.method = method;
  rule.count = count;
  server.Ref().Faults().Add(rule);
}

// A pass cut every upload POST short, so the host holds part of the file; at the next pass the
// host declares that batch dead. The pass uploads the file afresh and succeeds.
TEST(TransferScenarioTest, UploadTheHostDeclaresDeadPartWayGoesUpAfreshInTheSamePass) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  const std::string bytes = RandomBytes(1 << 20, 1);
  a.Write("T/big.bin", bytes);

  server.DropAfter("/xmlupload", "POST", 3, 256 << 10);
  a.TrySync();
  server.ClearFaults();
  EXPECT_FALSE(server.User().Find("T/big.bin").has_value());

  AddServerFault(server, FaultInjector::Kind::kTransferDead, "/status/", "GET", 1);
  const PassResult resumed = a.TrySync();
  EXPECT_TRUE(server.Ref().Faults().Describe().empty()) << "the stored batch was not resumed";
  server.ClearFaults();
  EXPECT_TRUE(resumed.Succeeded()) << resumed;
  EXPECT_EQ(0, resumed.errors) << resumed;
  EXPECT_EQ(1, resumed.uploads) << resumed;

  b.Sync();
  EXPECT_TRUE(bytes == b.Read("T/big.bin")) << "b holds other bytes";
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
}

}  // namespace
