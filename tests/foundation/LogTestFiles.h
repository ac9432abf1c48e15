#pragma once

// File helpers for the logging, preference and secret-store tests.

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/LogFile.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

namespace ZEVTest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The file of the process-wide logger (in the test's temporary home).
inline std::string DefaultLogPath() {
  return ZEV::WideToUTF8(ZEVLOG::Logger::Default()->GetLogFile().GetLogFilePath());
}

}  // namespace ZEVTest
