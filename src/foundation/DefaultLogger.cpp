#include "foundation/DefaultLogger.h"

#include "foundation/Logger.h"

namespace ZEVLOG {

namespace {
constexpr const wchar_t* kLogFilenamePrefix = L"ViRadazed";
}  // namespace

// Zero-initialised before any dynamic initialisation, so code that logs from
// another file's static initialisers sees null rather than garbage.
Logger* DefaultLogger::mDefaultLogger = nullptr;

DefaultLogger::DefaultLogger() { mDefaultLogger = new Logger(kLogFilenamePrefix); }

DefaultLogger::~DefaultLogger() {
  Logger* logger = mDefaultLogger;
  mDefaultLogger = nullptr;
  delete logger;
}

Logger* Logger::Default() { return DefaultLogger::mDefaultLogger; }

namespace {
DefaultLogger gDefaultLogger;
}  // namespace

}  // namespace ZEVLOG
