#include "foundation/Logger.h"

// Placeholder until the log file lands: no logger, so nothing is written.
namespace ZEVLOG {
Logger* Logger::Default() { return nullptr; }
bool Logger::IsEnabled(Level, const wchar_t*) const { return false; }
void Logger::LogSource(Level, const wchar_t*, const wchar_t*, unsigned long, const wchar_t*) {}
void Logger::LogFallback(const wchar_t*, unsigned long) {}
}  // namespace ZEVLOG
