#include "foundation/TextUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cwchar>

#include <locale.h>
#include <openssl/evp.h>
#include <time.h>
#include <wctype.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace ZEV {

namespace {

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void AppendUTF8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes up to the first zero byte. Rejects everything RFC 3629 forbids:
// overlong forms, surrogates, values above 0x10FFFF and truncated sequences.
bool DecodeUTF8(std::string_view bytes, std::wstring& out) {
  const size_t size = bytes.size();
  // Most texts are plain ASCII: their leading run is widened by the loop that
  // finds its end, eight bytes at a time while a word holds neither a zero
  // nor a high bit, into a string made at the size of the whole text (its
  // zero fill is one vector store per few characters; a second pass over the
  // run cost as much as the first). The rest, if any, is appended.
  std::wstring result(size, L'\0');
  wchar_t* const wide = result.data();
  size_t i = 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof(word));
    if (((word | ((word - kOnes) & ~word)) & kHighBits) != 0) {
      break;
    }
    for (size_t k = 0; k < sizeof(word); ++k) {
      wide[i + k] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i + k]));
    }
  }
  for (; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte - 1u >= 0x7Fu) {
      break;
    }
    wide[i] = static_cast<wchar_t>(byte);
  }
  result.resize(i);
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead == 0) {
      break;
    }
    char32_t c;
    size_t extra;
    char32_t minimum;
    if (lead < 0x80) {
      c = lead;
      extra = 0;
      minimum = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F;
      extra = 1;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      extra = 2;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      extra = 3;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (size - i - 1 < extra) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || !IsScalarValue(c)) {
      return false;
    }
    result.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  // Moved rather than swapped: the swap is a call into the library, the
  // move is inlined, and a text is decoded for every column of every row read.
  out = std::move(result);
  return true;
}

// A C.UTF-8 locale object used only through the *_l functions, so that the
// process's global locale stays untouched. Null when the system lacks it.
locale_t FoldLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t FoldCase(wchar_t c) {
  const locale_t locale = FoldLocale();
  if (locale != static_cast<locale_t>(0)) {
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
  }
  if (c >= L'A' && c <= L'Z') {
    return static_cast<char32_t>(c - L'A' + L'a');
  }
  return static_cast<char32_t>(c);
}

bool ParseDigits(const std::wstring& text, size_t pos, size_t count, int& value) {
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') {
      return false;
    }
    value = value * 10 + (text[i] - L'0');
  }
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

const boost::posix_time::ptime& Epoch() {
  static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
  return epoch;
}

}  // namespace

namespace {

// Narrows the ASCII lead of the text (units 1 to 0x7F; usually all of it)
// into narrow, eight units at a time where the processor allows: every log
// line and bound value passes here. Returns how many units it narrowed.
size_t NarrowASCIILead(const wchar_t* units, size_t size, char* narrow) {
  using Unit = std::make_unsigned_t<wchar_t>;
  size_t i = 0;
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
  const __m128i high = _mm_set1_epi32(~0x7F);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= size; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 4));
    // Any unit above 0x7F, or a NUL, ends the block path.
    const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
    const __m128i nul = _mm_or_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpeq_epi32(b, zero));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(beyond, zero)) != 0xFFFF || _mm_movemask_epi8(nul) != 0) {
      break;
    }
    // Values 1 to 0x7F pass both saturating packs unchanged.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(narrow + i), bytes);
  }
#endif
  for (; i < size && static_cast<Unit>(units[i]) - 1u < 0x7Fu; ++i) {
    narrow[i] = static_cast<char>(units[i]);
  }
  return i;
}

// Appends the text up to its first U+0000; onInvalid(unit) gives the
// character written for a unit that is no Unicode scalar value.
template <class OnInvalid>
void AppendWideAsUTF8(std::string& out, std::wstring_view text, const OnInvalid& onInvalid) {
  const size_t start = out.size();
  out.resize(start + text.size());
  size_t i = NarrowASCIILead(text.data(), text.size(), out.data() + start);
  out.resize(start + i);
  for (; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    if (unit == L'\0') {
      break;
    }
    const char32_t c = static_cast<char32_t>(unit);
    AppendUTF8(IsScalarValue(c) ? c : onInvalid(c), out);
  }
}

}  // namespace

std::string WideToUTF8(const std::wstring& text) {
  std::string out;
  AppendWideAsUTF8(out, text, [](char32_t) -> char32_t {
    throw std::logic_error("WideToUTF8: text holds a unit that is no Unicode scalar value");
  });
  return out;
}

void AppendUTF8Replacing(std::string& out, std::wstring_view text) {
  AppendWideAsUTF8(out, text, [](char32_t) -> char32_t { return 0xFFFD; });
}

std::wstring UTF8ToWide(std::string_view bytes) {
  std::wstring out;
  DecodeUTF8(bytes, out);
  return out;
}

bool TryUTF8ToWide(std::string_view bytes, std::wstring& out) { return DecodeUTF8(bytes, out); }

int CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char32_t ca = FoldCase(a[i]);
    const char32_t cb = FoldCase(b[i]);
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

std::wstring HexEncodeData(const void* data, int length) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  if (data == nullptr || length <= 0) {
    return out;
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  out.reserve(static_cast<size_t>(length) * 2);
  for (int i = 0; i < length; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::wstring Base64EncodeData(const void* data, int length) {
  if (data == nullptr || length <= 0) {
    return std::wstring();
  }
  // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a zero.
  std::vector<unsigned char> encoded(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
  const int written =
      EVP_EncodeBlock(encoded.data(), static_cast<const unsigned char*>(data), length);
  return std::wstring(encoded.begin(), encoded.begin() + written);
}

unsigned long long ZEVServerTimeToTimestamp(const std::wstring& text) {
  // Exactly "yyyy-MM-ddTHH:mm:ssZ": 20 characters, fixed separators.
  if (text.size() != 20 || text[4] != L'-' || text[7] != L'-' || text[10] != L'T' ||
      text[13] != L':' || text[16] != L':' || text[19] != L'Z') {
    return 0;
  }
  int year, month, day, hour, minute, second;
  if (!ParseDigits(text, 0, 4, year) || !ParseDigits(text, 5, 2, month) ||
      !ParseDigits(text, 8, 2, day) || !ParseDigits(text, 11, 2, hour) ||
      !ParseDigits(text, 14, 2, minute) || !ParseDigits(text, 17, 2, second)) {
    return 0;
  }
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return 0;
  }
  struct tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // timegm reads only its argument: safe on every thread, unlike a shared parser.
  const time_t seconds = timegm(&fields);
  if (seconds < 0) {
    return 0;
  }
  return static_cast<unsigned long long>(seconds);
}

unsigned long long NSTimeIntervalToTimestamp(double interval) {
  if (!(interval > 0)) {
    return 0;
  }
  if (interval >= 18446744073709551615.0) {
    return std::numeric_limits<unsigned long long>::max();
  }
  return static_cast<unsigned long long>(interval);
}

double TimestampToNSTimeInterval(unsigned long long timestamp) {
  return static_cast<double>(timestamp);
}

unsigned long long ConvertEpochToMilliSeconds(unsigned long long seconds) { return seconds * 1000; }

unsigned long long ConvertMilliSecondsToEpoch(unsigned long long milliseconds) {
  return milliseconds / 1000;
}

boost::posix_time::time_duration SecondsSinceEpoch() {
  return boost::posix_time::second_clock::universal_time() - Epoch();
}

boost::posix_time::time_duration SecondsSinceGivenTime(boost::posix_time::time_duration since) {
  return boost::posix_time::second_clock::universal_time() - (Epoch() + since);
}

std::wstring HumanReadableFileSize(unsigned long long bytes) {
  double value = static_cast<double>(bytes);
  const wchar_t* unit = L"B";
  if (value / 1024 >= 1) {
    if (value / 1024 / 1024 < 1) {
      value = value / 1024;
      unit = L"KB";
    } else if (value / 1024 / 1024 / 1024 < 1) {
      value = value / 1024 / 1024;
      unit = L"MB";
    } else {
      value = value / 1024 / 1024 / 1024;
      unit = L"GB";
    }
  }
  std::wostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(1);
  out << value << unit;
  return out.str();
}

std::wstring FormatNumber(unsigned long long number) {
  std::wstring digits = std::to_wstring(number);
  for (long pos = static_cast<long>(digits.size()) - 3; pos > 0; pos -= 3) {
    digits.insert(static_cast<size_t>(pos), 1, L',');
  }
  return digits;
}

}  // namespace ZEV
