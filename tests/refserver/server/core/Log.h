#pragma once

#include <string>

namespace ZEVRef {

// Writes one line, prefixed with "[refserver] ", to standard error. Safe from any thread.
void LogLine(const std::string& line);

}  // namespace ZEVRef
