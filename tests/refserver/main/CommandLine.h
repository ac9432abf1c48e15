#pragma once

#include <string>

#include "RefServerOptions.h"

namespace ZEVRef {

// Reads the program's arguments into options. Returns false (after writing the reason or the
// help text to `message`) when the program should not start; `exitCode` then says how to end.
bool ParseCommandLine(int argc, const char* const argv[], RefServerOptions& options,
                      std::string& message, int& exitCode);

}  // namespace ZEVRef
