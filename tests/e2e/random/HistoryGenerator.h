#pragma once

#include <cstdint>

#include "History.h"

namespace ZEVE2E {

struct GeneratorOptions {
  int steps = 40;          // after the starting tree
  bool faults = true;      // server faults during passes
  bool kills = true;       // SIGKILL of a client during a pass
  bool largeFiles = true;  // a few files of a few MiB in the starting tree
  // Names that differ from others only by letter case or Unicode normalisation. Off by default:
  // a client on a Linux disk can hold "report" and "REPORT" (or "Caf\u00e9" composed and
  // decomposed) side by side where the agent's own rules expect a disk that holds one of them;
  // see the report of the random runs. Not a fault the fixed seeds should keep finding.
  bool twins = false;
  // Server deletes raced by a write of the client's user during the pass that carries them out
  // (see the generator). Off, a seed gives the history it gave before these were added.
  bool deleteRaces = true;
};

// Everything follows from the seed: the starting tree (made on client A, then both clients pass)
// and the history after it.
History GenerateHistory(std::uint64_t seed, const GeneratorOptions& options);

}  // namespace ZEVE2E
