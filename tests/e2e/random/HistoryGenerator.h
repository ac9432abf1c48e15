#pragma once

#include <cstdint>

#include "History.h"

namespace ZEVE2E {

struct GeneratorOptions {
  int steps = 40;            // after the starting tree
  bool faults = true;        // server faults during passes
  bool kills = true;         // SIGKILL of a client during a pass
  bool largeFiles = true;    // a few files of a few MiB in the starting tree
};

// Everything follows from the seed: the starting tree (made on client A, then both clients pass)
// and the history after it.
History GenerateHistory(std::uint64_t seed, const GeneratorOptions& options);

}  // namespace ZEVE2E
