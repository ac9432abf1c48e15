/*
 * Keeps the rotation thread inside the log file's check loop until that loop ends.
 */
#include "foundation/LogFileRotateExecutor.h"

#include "foundation/LogFile.h"

namespace ZEVLOG {

void LogFileRotateExecutor::operator()() const { mLogFile->RotateLogFiles(); }

}  // namespace ZEVLOG
