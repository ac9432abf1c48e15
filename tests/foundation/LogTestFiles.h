#pragma once

// File helpers for the logging, preference and secret-store tests.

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

}  // namespace ZEVTest
