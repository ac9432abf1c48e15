/*
 * Greedy reduction of a failing history: a window of steps slides from the end to the start, a cut
 * that still fails is kept, and the window halves after a sweep without progress.
 */
#include "Shrinker.h"

#include <algorithm>

namespace ZEVE2E {

History ShrinkHistory(const History& failing, const std::function<bool(const History&)>& fails,
                      int attempts) {
  History best = failing;
  std::size_t chunk = std::max<std::size_t>(1, best.steps.size() / 2);
  while (attempts > 0 && !best.steps.empty()) {
    bool shrunk = false;
    // From the end: late steps depend on early ones more often than the reverse.
    for (std::size_t end = best.steps.size(); end > 0 && attempts > 0;) {
      const std::size_t begin = end > chunk ? end - chunk : 0;
      History candidate = best;
      candidate.steps.erase(candidate.steps.begin() + static_cast<long>(begin),
                            candidate.steps.begin() + static_cast<long>(end));
      --attempts;
      if (fails(candidate)) {
        best = candidate;
        shrunk = true;
        // With ten steps and a chunk of five, cutting steps 5 to 9 leaves end at 5, so the next
        // window is 0 to 4.
        end = std::min(begin, best.steps.size());
      } else {
        end = begin;
      }
    }
    if (!shrunk) {
      if (chunk == 1) {
        break;
      }
      chunk = std::max<std::size_t>(1, chunk / 2);
    }
  }
  return best;
}

}  // namespace ZEVE2E
