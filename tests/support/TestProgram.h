#pragma once

#include <string>
#include <vector>

namespace ZEVTest {

// The arguments the test program was started with, after the test framework and the program's
// own "--source=NAME" took theirs: the options a test reads for itself ("--seed N", ...).
const std::vector<std::string>& ProgramArguments();

// Whether `filter`, in the test framework's syntax (patterns with '*' and '?' separated by ':',
// the negative ones after a '-'), selects the test `fullName` ("Suite.Name").
bool FilterMatches(const std::string& filter, const std::string& fullName);

}  // namespace ZEVTest
