/*
 * Writes the exception being handled to the statistics log, finding its type by rethrowing it, so
 * that callers can share one catch (...) block.
 */
#include "statistics/StatsExceptionLog.h"

#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

void LogStatsException(const wchar_t* signature, const wchar_t* message) noexcept {
  try {
    // With no exception being handled, this would call std::terminate.
    throw;
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics,
                 L"Exception in " << signature << L": " << e << L". " << message);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics,
                 L"Exception in " << signature << L": " << e << L". " << message);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics,
                 L"Exception of unknown type in " << signature << message);
  }
}

}  // namespace ZEV
