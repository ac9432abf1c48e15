#pragma once

#include <functional>

#include "History.h"

namespace ZEVE2E {

// Removes steps from a failing history while it still fails: runs of steps first, halving their
// length down to single steps, until no single step can go or `attempts` runs are spent. Each
// attempt is a whole run, so the budget bounds the time. Answers the shortest failing history
// found.
History ShrinkHistory(const History& failing, const std::function<bool(const History&)>& fails,
                      int attempts);

}  // namespace ZEVE2E
