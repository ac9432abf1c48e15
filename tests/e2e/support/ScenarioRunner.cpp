/*
 * Takes two clients and one server through the steps of a case in a fixed order, with convergence
 * checked after the arrangement and again after the change.
 */
#include "ScenarioRunner.h"

#include <gtest/gtest.h>

namespace ZEVE2E {

void RunTwoClientCase(const TwoClientCase& c, FaultMode mode) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  if (c.arrange) {
    SCOPED_TRACE("arrange");
    c.arrange(a, b, server);
    a.Sync();
    b.Sync();
    // Client a passed before b did, so what b has just uploaded can reach a only in this third
    // pass.
    a.Sync();
    ExpectConverged(a, b, server);
  }
  // A case set aside (skipped in `arrange`) goes no further.
  if (testing::Test::HasFailure() || testing::Test::IsSkipped()) {
    return;
  }
  c.change(a, b, server);
  {
    SCOPED_TRACE("passes after the change");
    PassWithFault(a, server, mode);
    a.Sync();
    b.Sync();
    a.Sync();
    ExpectConverged(a, b, server);
    ExpectQuiet(a, server);
    ExpectQuiet(b, server);
  }
  if (c.check) {
    SCOPED_TRACE("check");
    c.check(a, b, server);
  }
}

std::string CaseAndFaultName(const testing::TestParamInfo<TwoClientParam>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + FaultModeName(std::get<1>(info.param));
}

}  // namespace ZEVE2E
