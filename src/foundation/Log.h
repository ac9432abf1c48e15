#pragma once

// The logging call-site pattern. Nothing is built unless the logger exists and
// the level is enabled for the area; a message whose building throws is
// replaced by the logger's fallback line.
//
//   ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"open failed: " << path);
//
// ZEV_THROW logs "Throwing <construction> from <function>" at level 2 in the
// given area, then throws the exception by value:
//
//   ZEV_THROW(ZEVLOG::kFile, ZEV::FileNotFoundException());

#include <sstream>

#include "foundation/LogAreas.h"
#include "foundation/Logger.h"

namespace ZEVLOG {

// True when a message of this level in this area reaches the log file. Work
// done only for a log line (formatting a response, redacting it) is skipped
// when this is false.
inline bool WillWrite(Level level, const wchar_t* area) {
  const Logger* logger = Logger::Default();
  return logger != nullptr && logger->IsEnabled(level, area);
}

}  // namespace ZEVLOG

#define ZEVLOG_WRITE(level, area, expr)                                                   \
  do {                                                                                    \
    ::ZEVLOG::Logger* zevlog_logger_ = ::ZEVLOG::Logger::Default();                       \
    if (zevlog_logger_ != nullptr && zevlog_logger_->IsEnabled(static_cast<::ZEVLOG::Level>(level), (area))) {        \
      try {                                                                               \
        std::wostringstream zevlog_stream_;                                               \
        zevlog_stream_ << expr;                                                           \
        zevlog_logger_->LogSource(static_cast<::ZEVLOG::Level>(level), (area), ZEVLOG_WIDEN(__FILE__), __LINE__,      \
                                  zevlog_stream_.str().c_str());                          \
      } catch (...) {                                                                     \
        zevlog_logger_->LogFallback(ZEVLOG_WIDEN(__FILE__), __LINE__);                    \
      }                                                                                   \
    }                                                                                     \
  } while (0)

#define ZEVLOG_WIDEN2(x) L##x
#define ZEVLOG_WIDEN(x) ZEVLOG_WIDEN2(x)

#define ZEV_THROW(area, ...)                                                              \
  do {                                                                                    \
    ZEVLOG_WRITE(::ZEVLOG::kError, (area),                                                \
                 L"Throwing " << ZEVLOG_WIDEN(#__VA_ARGS__) << L" from "                  \
                              << __PRETTY_FUNCTION__);                                    \
    throw __VA_ARGS__;                                                                    \
  } while (0)
