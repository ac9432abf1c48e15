/*
 * Turns a fault test's NumBytes setting into a byte interval; a disabled test, an absent setting
 * and unparsable text all give 0.
 */
#include "transfer/BreakAfterBytes.h"

#include "foundation/DecimalText.h"
#include "foundation/ExceptionGenerator.h"

namespace ZEV {

std::int64_t BreakAfterBytes(int test) {
  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  if (!faults->ExceptionEnabled(test, L"")) {
    return 0;
  }
  long long bytes = 0;
  if (!ParseDecimalInt64(faults->GetExtendedSetting(test, L"NumBytes", L"0"), bytes)) {
    return 0;
  }
  return bytes;
}

}  // namespace ZEV
