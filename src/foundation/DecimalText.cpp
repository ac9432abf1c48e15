#include "foundation/DecimalText.h"

#include <charconv>
#include <limits>

namespace ZEV {

namespace {

template <class Integer>
void AppendDigits(std::wstring& out, Integer value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
  // Widened one by one: append from a char range would build a temporary.
  for (const char* digit = digits; digit != end.ptr; ++digit) {
    out.push_back(static_cast<wchar_t>(*digit));
  }
}

// Reads the magnitude after an optional sign; false when the digits are
// missing, anything else follows or the magnitude passes `limit`.
bool ReadMagnitude(const std::wstring& text, size_t start, unsigned long long limit,
                   unsigned long long& magnitude) {
  if (start >= text.size()) {
    return false;
  }
  unsigned long long value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c < L'0' || c > L'9') {
      return false;
    }
    const unsigned long long digit = static_cast<unsigned long long>(c - L'0');
    if (value > (limit - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  magnitude = value;
  return true;
}

template <typename Signed>
bool ParseSigned(const std::wstring& text, Signed& out) {
  const bool negative = !text.empty() && text[0] == L'-';
  const size_t start = (!text.empty() && (text[0] == L'-' || text[0] == L'+')) ? 1 : 0;
  const unsigned long long maxPositive =
      static_cast<unsigned long long>(std::numeric_limits<Signed>::max());
  unsigned long long magnitude = 0;
  if (!ReadMagnitude(text, start, negative ? maxPositive + 1 : maxPositive, magnitude)) {
    return false;
  }
  if (negative) {
    // Written so that the most negative value does not overflow on the way.
    out = magnitude == 0 ? Signed(0) : static_cast<Signed>(-static_cast<Signed>(magnitude - 1) - 1);
  } else {
    out = static_cast<Signed>(magnitude);
  }
  return true;
}

}  // namespace

bool ParseDecimalInt32(const std::wstring& text, int& out) { return ParseSigned(text, out); }

bool ParseDecimalInt64(const std::wstring& text, long long& out) { return ParseSigned(text, out); }

bool ParseDecimalUInt64(const std::wstring& text, unsigned long long& out) {
  return ReadMagnitude(text, 0, std::numeric_limits<unsigned long long>::max(), out);
}

void AppendDecimal(std::wstring& out, long long value) { AppendDigits(out, value); }

void AppendDecimal(std::wstring& out, unsigned long long value) { AppendDigits(out, value); }

}  // namespace ZEV
