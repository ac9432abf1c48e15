/*
 * Reads one unsigned number from a server answer: get throws when the element is missing, the
 * check below when parsing fails.
 */
#include "transfer/AnswerNumber.h"

#include <stdexcept>

#include "foundation/DecimalText.h"

namespace ZEV {

std::uint64_t ReadAnswerUInt64(const boost::property_tree::wptree& answer, const wchar_t* path) {
  unsigned long long value = 0;
  if (!ParseDecimalUInt64(answer.get<std::wstring>(path), value)) {
    throw std::runtime_error("not a decimal number in the answer");
  }
  return value;
}

}  // namespace ZEV
