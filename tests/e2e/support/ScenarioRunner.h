#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "Client.h"
#include "Convergence.h"
#include "FaultMode.h"
#include "ScenarioServer.h"

namespace ZEVE2E {

// One row of a two-client scenario table.
struct TwoClientCase {
  using Step = std::function<void(Client& a, Client& b, ScenarioServer& server)>;

  const char* name;
  Step arrange;  // the starting state, made on one side and synchronised to every side
  Step change;   // the changes of the case, on either side or on the server, not yet synchronised
  Step check;    // what the case adds to convergence (may be empty); may run further passes
};
inline std::ostream& operator<<(std::ostream& out, const TwoClientCase& c) { return out << c.name; }

// Two fresh installations against a fresh server: each synchronises once, `arrange` runs and
// reaches both, `change` runs; then client a passes with the fault striking, and a, b and a
// again pass without fault. Every side must then hold the same tree with every content written
// and not superseded, and a further pass of each must be quiet. Then `check` runs.
void RunTwoClientCase(const TwoClientCase& c, FaultMode mode);

// A table of cases, each run once per fault mode:
//   INSTANTIATE_TEST_SUITE_P(Name, Fixture, testing::Combine(testing::ValuesIn(kCases),
//                                                            EveryFaultMode()), CaseAndFaultName);
using TwoClientParam = std::tuple<TwoClientCase, FaultMode>;
inline void RunTwoClientCase(const TwoClientParam& param) {
  RunTwoClientCase(std::get<0>(param), std::get<1>(param));
}
inline auto EveryFaultMode() {
  return testing::Values(FaultMode::kNone, FaultMode::kDroppedConnection, FaultMode::kServerErrors,
                         FaultMode::kExpiredToken);
}
std::string CaseAndFaultName(const testing::TestParamInfo<TwoClientParam>& info);

}  // namespace ZEVE2E
