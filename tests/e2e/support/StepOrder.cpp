/*
 * Goes through the matches in a log from first to last and checks that beginnings and successes
 * alternate.
 */
#include "StepOrder.h"

#include <gtest/gtest.h>

namespace ZEVE2E {

int StepsCompletedOneAfterAnother(const std::string& log, const std::regex& step,
                                  int successGroup) {
  int open = 0;
  int completed = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator();
       ++it) {
    if ((*it)[successGroup].matched) {
      if (open != 1) {
        ADD_FAILURE() << "a step completed that had not begun: " << it->str();
        return completed;
      }
      --open;
      ++completed;
    } else {
      if (open != 0) {
        ADD_FAILURE() << "a step began before the one before it completed: " << it->str();
        return completed;
      }
      ++open;
    }
  }
  // A step that began but has no success yet is not counted: begin, success, begin gives 1.
  return completed;
}

}  // namespace ZEVE2E
