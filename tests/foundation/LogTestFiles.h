#pragma once

// File helpers for the tests that look at the log file, the preferences or the
// secret store.

#include <string>

#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "support/FileContents.h"

namespace ZEVTest {

// The file of the process-wide logger (in the test's temporary home).
inline std::string DefaultLogPath() {
  return ZEV::WideToUTF8(ZEVLOG::Logger::Default()->GetLogFile().GetLogFilePath());
}

// Everything the process-wide logger has written to its file so far.
inline std::string LogText() { return ReadFile(DefaultLogPath()); }

}  // namespace ZEVTest
