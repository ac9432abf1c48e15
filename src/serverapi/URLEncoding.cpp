/*
 * Converts wide text to UTF-8 and then copies or percent-encodes it byte by byte. Both public
 * functions run through PercentEncode and differ in the bytes they keep and in the case of the
 * digits.
 */
#include "serverapi/URLEncoding.h"

#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

bool IsAsciiAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsUnreserved(unsigned char c) {
  return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// For 0x2f the indexes are 2 and 15, giving "%2f". The unsigned type keeps c >> 4 within 0 to 15;
// a negative char would index before the table.
void AppendPercentByte(std::wstring& out, unsigned char c, const char* digits) {
  out += L'%';
  out += static_cast<wchar_t>(digits[c >> 4]);
  out += static_cast<wchar_t>(digits[c & 0x0f]);
}

template <class KeepPredicate>
std::wstring PercentEncode(const std::string& bytes, KeepPredicate keep, const char* digits) {
  std::wstring out;
  // Worst case: every byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (keep(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      AppendPercentByte(out, c, digits);
    }
  }
  return out;
}

constexpr const char* kLowerHexDigits = "0123456789abcdef";
constexpr const char* kUpperHexDigits = "0123456789ABCDEF";

}  // namespace

std::wstring URLEncodeParameter(const std::wstring& value) {
  return PercentEncode(WideToUTF8(value), IsAsciiAlphanumeric, kLowerHexDigits);
}

std::wstring URLEncodePathSegment(const std::wstring& segment) {
  // Dot segments would be removed or resolved by URL normalisation.
  if (segment == L"." || segment == L"..") {
    // The dot is unreserved, so a predicate that keeps nothing is needed to turn ".." into
    // "%2E%2E".
    return PercentEncode(
        WideToUTF8(segment), [](unsigned char) { return false; }, kUpperHexDigits);
  }
  return PercentEncode(WideToUTF8(segment), IsUnreserved, kUpperHexDigits);
}

}  // namespace ZEV
