#pragma once

#include <regex>
#include <string>

namespace ZEVE2E {

// The number of steps a client's log shows completed, each begun only once the one before it
// had completed: `step` matches the log line of a step's beginning and, with its group
// `successGroup` matched, of its success. The first step out of that order adds a test failure
// and ends the count.
int StepsCompletedOneAfterAnother(const std::string& log, const std::regex& step,
                                  int successGroup);

}  // namespace ZEVE2E
