/*
 * Holds a function-local mutex for the whole line, so lines from several threads do not mix.
 */
#include "core/Log.h"

#include <iostream>
#include <mutex>

namespace ZEVRef {

void LogLine(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr << "[refserver] " << line << std::endl;
}

}  // namespace ZEVRef
