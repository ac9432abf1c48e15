#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "History.h"

namespace ZEVE2E {

// What runs of histories did, summed.
struct RunTally {
  std::uint64_t histories = 0;
  std::uint64_t steps = 0;            // steps carried out (passes included)
  std::uint64_t stepsPassedOver = 0;  // steps whose item was not there, or the server refused
  std::uint64_t passes = 0;           // passes of the history and of the settle
  std::uint64_t failedPasses = 0;     // passes that ended with an error (faults make some)
  std::uint64_t faults = 0;
  std::uint64_t kills = 0;
  std::uint64_t writesDuringPasses = 0;  // user writes while a pass ran
  std::uint64_t filesLost = 0;           // wanted contents missing on at least one side
  std::uint64_t invariantBreaks = 0;

  RunTally& operator+=(const RunTally& other);
};
std::ostream& operator<<(std::ostream& out, const RunTally& tally);

struct RunOutcome {
  // Each broken invariant, as "invariant: what was seen".
  std::vector<std::string> breaks;
  RunTally tally;
  // The three trees after the settle, for the report of a failure.
  std::string finalTrees;

  bool Failed() const { return !breaks.empty(); }
};

// Runs a history on a fresh reference server with two fresh installations (client processes),
// then settles (every folder selected again, each client passes twice in turn without faults)
// and checks the invariants: no content lost, both clients equal to the server, a further pass
// of each client (a new process over its databases) quiet, no temporary file or duplicate copy
// in a workspace, nothing changed outside the clients' homes.
// Failures of the test helpers during the run are taken as breaks too, so the caller decides
// what a failure means (a replay fails the test, a shrink attempt only counts).
// With `watchA`, installation A runs as one long-lived watching agent instead: its passes are
// asked of the running watch (which is restarted after a kill and around a change of its
// selective sync), and before the settle its watch alone must bring A to the server's tree.
// Must run on a test's thread.
RunOutcome RunHistory(const History& history, bool watchA = false);

}  // namespace ZEVE2E
