/*
 * Pins down the exact results of conversion between wide strings and UTF-8, case-insensitive
 * comparison, hex and Base64 encoding, time parsing and arithmetic, and the formatting of sizes
 * and numbers. Much of this runs from tables: a row's input goes through the call and the result
 * is compared with one written out by hand, so a changed edge case shows up as a single failing
 * row. The conversions are also driven over the whole range of characters and with a special unit
 * at each position of a short text. The tests share nothing but constant data and can run in any
 * order.
 */
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

struct Conversion {
  std::wstring wide;
  std::string utf8;
};

// The rows sit on both sides of each change in UTF-8 length: U+007F and U+0080 (one byte to two),
// U+07FF and U+0800 (two to three), U+FFFF and U+10000 (three to four). U+D7FF and U+E000 are the
// neighbours of the surrogate range, and U+10FFFF is the last code point.
const Conversion kValid[] = {
    {L"", ""},
    {L"Report 2024.txt", "Report 2024.txt"},
    {L"\u007f", "\x7F"},
    {L"\u0080", "\xC2\x80"},
    {L"caf\u00e9", "caf\xC3\xA9"},
    {L"\u07ff", "\xDF\xBF"},
    {L"\u0800", "\xE0\xA0\x80"},
    {L"\u20ac 5", "\xE2\x82\xAC 5"},
    {L"\ud7ff", "\xED\x9F\xBF"},
    {L"\ue000", "\xEE\x80\x80"},
    {L"\uffff", "\xEF\xBF\xBF"},
    {L"\U00010000", "\xF0\x90\x80\x80"},
    {L"smile \U0001F600.jpg", "smile \xF0\x9F\x98\x80.jpg"},
    {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {L"\u65e5\u672c\u8a9e", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
};

TEST(TextUtilsTest, ConvertsBothWays) {
  for (const Conversion& c : kValid) {
    EXPECT_EQ(c.utf8, ZEV::WideToUTF8(c.wide));
    EXPECT_EQ(c.wide, ZEV::UTF8ToWide(c.utf8)) << c.utf8;
    // Starts with other text so that the empty row also proves that success replaces the old
    // content.
    std::wstring out = L"previous";
    EXPECT_TRUE(ZEV::TryUTF8ToWide(c.utf8, out)) << c.utf8;
    EXPECT_EQ(c.wide, out);
  }
}

// Holds where wchar_t has 32 bits, as on Linux; with 16-bit units the same character would take a
// surrogate pair and the size would be 2.
TEST(TextUtilsTest, CharacterOutsideTheBasicPlaneIsOneUnit) {
  const std::wstring wide = ZEV::UTF8ToWide("\xF0\x9F\x98\x80");
  ASSERT_EQ(1u, wide.size());
  EXPECT_EQ(0x1F600, static_cast<int>(wide[0]));
}

TEST(TextUtilsTest, EveryScalarValueRoundTrips) {
  // Starts at 1 because a NUL ends the text and would not come back. The surrogates are skipped
  // since they have no UTF-8 form.
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    const std::wstring wide(1, static_cast<wchar_t>(c));
    const std::string utf8 = ZEV::WideToUTF8(wide);
    const size_t expectedLength = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // ASSERT stops at the first bad character; EXPECT could print over a million failures here.
    ASSERT_EQ(expectedLength, utf8.size()) << std::hex << c;
    ASSERT_EQ(wide, ZEV::UTF8ToWide(utf8)) << std::hex << c;
  }
}

TEST(TextUtilsTest, InvalidUTF8IsReported) {
  const std::string invalid[] = {
      "\xFF",
      "\xFE",
      "name\xFF.txt",
      "\x80",  // continuation without a lead byte
      "\xBF",
      "\xC3",          // truncated two-byte sequence
      "\xE2\x82",      // truncated three-byte sequence
      "\xF0\x9F\x98",  // truncated four-byte sequence
      "\xC3(",         // bad continuation byte
      "\xE2(\xAC",
      "\xC0\x80",  // overlong U+0000
      "\xC0\xAF",  // overlong "/"
      "\xC1\xBF",
      "\xE0\x80\xAF",              // overlong "/" in three bytes
      "\xE0\x9F\xBF",              // overlong U+07FF
      "\xF0\x80\x80\xAF",          // overlong "/" in four bytes
      "\xF0\x8F\xBF\xBF",          // overlong U+FFFF
      "\xED\xA0\x80",              // lone high surrogate U+D800
      "\xED\xBF\xBF",              // lone low surrogate U+DFFF
      "\xED\xA0\xBD\xED\xB8\x80",  // surrogate pair encoded as two sequences
      "\xF4\x90\x80\x80",          // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xF8\x88\x80\x80\x80",  // five-byte form
      "ok\xE2\x82\xAC\xE2\x82",
  };
  for (const std::string& bytes : invalid) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    // An empty result stands for invalid input here, which looks the same as the result for empty
    // input. The return value of TryUTF8ToWide tells the two apart, and on failure its output must
    // keep what it held.
    EXPECT_EQ(L"", ZEV::UTF8ToWide(bytes));
    std::wstring out = L"untouched";
    EXPECT_FALSE(ZEV::TryUTF8ToWide(bytes, out));
    EXPECT_EQ(L"untouched", out);
  }
}

// Long texts are narrowed in blocks: a unit that is not plain ASCII (or a
// NUL) at any place, inside a block or at its edges, ends the fast path there.
TEST(TextUtilsTest, LongTextsConvertWhereverTheFirstOtherUnitLies) {
  // U+007F is still one byte, the highest that ASCII has, so it must pass through unchanged; the
  // other two grow to two and four bytes.
  const std::pair<wchar_t, std::string> others[] = {
      {L'\u00e9', "\xC3\xA9"},
      {L'\u007f', "\x7F"},
      {static_cast<wchar_t>(0x1F600), "\xF0\x9F\x98\x80"}};
  for (size_t at = 0; at < 20; ++at) {
    for (const auto& [unit, bytes] : others) {
      std::wstring wide(20, L'a');
      wide[at] = unit;
      std::string expected(20, 'a');
      // Swaps one 'a' for the bytes of the unit, so the expected text is 20, 21 or 23 bytes long.
      expected.replace(at, 1, bytes);
      EXPECT_EQ(expected, ZEV::WideToUTF8(wide)) << at;
    }
    std::wstring withNul(20, L'b');
    withNul[at] = L'\0';
    EXPECT_EQ(std::string(at, 'b'), ZEV::WideToUTF8(withNul)) << at;
  }
}

TEST(TextUtilsTest, TextEndsAtTheFirstNul) {
  // The s suffix keeps the embedded zero and what follows it. Without it the string would be built
  // from a pointer and stop at the zero, and the test would prove nothing.
  EXPECT_EQ("ab", ZEV::WideToUTF8(L"ab\0cd"s));
  EXPECT_EQ("", ZEV::WideToUTF8(L"\0cd"s));
  EXPECT_EQ(L"ab", ZEV::UTF8ToWide("ab\0cd"s));
  // Bytes after the first zero are not read, valid or not.
  std::wstring out;
  EXPECT_TRUE(ZEV::TryUTF8ToWide("ab\0\xFF"s, out));
  EXPECT_EQ(L"ab", out);
}

// The ASCII run is taken several bytes at a time: whatever ends it must be
// found at every place within and across those steps.
TEST(TextUtilsTest, AsciiRunEndsWhereverItsEndStands) {
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123";
  const std::wstring wideAscii(ascii.begin(), ascii.end());
  // Both ends count: length 0 is the empty text and the last round takes all 30 characters.
  for (size_t length = 0; length <= ascii.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(wideAscii.substr(0, length), ZEV::UTF8ToWide(ascii.substr(0, length)));
    for (size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(at);
      const std::string before = ascii.substr(0, at);
      // With length 5 and at 2, before is "ab" and after is "de". When at is the last index,
      // substr starts right at the end, which is allowed and gives an empty string.
      const std::string after = ascii.substr(at + 1, length - at - 1);
      const std::wstring wideBefore = wideAscii.substr(0, at);
      const std::wstring wideAfter = wideAscii.substr(at + 1, length - at - 1);
      EXPECT_EQ(wideBefore + L"\u00e9" + wideAfter, ZEV::UTF8ToWide(before + "\xC3\xA9" + after));
      // The zero is appended as a char; as the string literal "\0" it would add nothing. It cuts
      // the text at that place, whereas the invalid byte in the next check empties the whole
      // result, including the good part before it.
      EXPECT_EQ(wideBefore, ZEV::UTF8ToWide(before + '\0' + after));
      EXPECT_EQ(L"", ZEV::UTF8ToWide(before + '\xFF' + after));
      EXPECT_EQ(wideBefore + L"\x7f" + wideAfter, ZEV::UTF8ToWide(before + '\x7F' + after));
    }
  }
}

TEST(TextUtilsTest, WideTextWithoutUTF8FormThrows) {
  const wchar_t bad[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                         static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
  // The leading 'a' puts good text before the bad unit, so an error must still be reported once
  // conversion has begun. The units are the two ends of the surrogate range, the first value past
  // U+10FFFF, and one with all bits set.
  for (wchar_t unit : bad) {
    EXPECT_THROW(ZEV::WideToUTF8(std::wstring(L"a") + unit), std::logic_error)
        << std::hex << static_cast<unsigned>(unit);
  }
}

TEST(TextUtilsTest, CaseInsensitiveCompare) {
  struct {
    std::wstring a, b;
    int expected;
  } const rows[] = {
      {L"", L"", 0},
      {L"Readme.TXT", L"readme.txt", 0},
      {L"a", L"B", -1},
      {L"B", L"a", 1},
      {L"a", L"A", 0},
      {L"abc", L"abd", -1},
      {L"ab", L"abc", -1},
      {L"ABC", L"ab", 1},
      {L"", L"a", -1},
      {L"a_", L"A[", 1},  // letters fold to lower case before comparing: '[' < '_'
      {L"\u00c9t\u00e9", L"\u00e9T\u00c9", 0},
      {L"\u0391\u03a3", L"\u03b1\u03c3", 0},
      {L"\u0416", L"\u0436", 0},
      {L"z", L"\u00e4", -1},
      {L"\U0001F600", L"\U0001F601", -1},
  };
  // The result must be exactly -1, 0 or 1, not just of the right sign. Swapping the arguments must
  // flip it, which also covers each row in the other direction.
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected, ZEV::CaseInsensitiveCompare(row.a, row.b))
        << ZEV::WideToUTF8(row.a) << " vs " << ZEV::WideToUTF8(row.b);
    EXPECT_EQ(-row.expected, ZEV::CaseInsensitiveCompare(row.b, row.a));
  }
}

TEST(TextUtilsTest, HexAndBase64) {
  const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  // Each byte gives two lower-case digits, leading zero included. The first byte is zero, so the
  // length argument and not a terminator must decide where the data ends.
  EXPECT_EQ(L"007f80ff", ZEV::HexEncodeData(bytes, 4));
  EXPECT_EQ(L"", ZEV::HexEncodeData(bytes, 0));

  // RFC 4648 test vectors.
  struct {
    const char* data;
    const wchar_t* base64;
  } const rows[] = {{"", L""},
                    {"f", L"Zg=="},
                    {"fo", L"Zm8="},
                    {"foo", L"Zm9v"},
                    {"foob", L"Zm9vYg=="},
                    {"fooba", L"Zm9vYmE="},
                    {"foobar", L"Zm9vYmFy"}};
  for (const auto& row : rows) {
    EXPECT_EQ(row.base64,
              ZEV::Base64EncodeData(row.data, static_cast<int>(std::string(row.data).size())));
  }
  // Long input stays on one line.
  const std::string longData(100, 'x');
  const std::wstring encoded = ZEV::Base64EncodeData(longData.data(), 100);
  // 100 bytes make 33 full groups of three and one of a single byte; 34 groups of four characters
  // are 136.
  EXPECT_EQ(136u, encoded.size());
  EXPECT_EQ(std::wstring::npos, encoded.find(L'\n'));
}

TEST(TextUtilsTest, ServerTime) {
  // Zero doubles as the answer for text that is refused, so the earliest time listed as valid is
  // one second after the epoch. The values 2147483648 and 4294967296 are 2^31 and 2^32 and would
  // be damaged by a 32-bit result.
  struct {
    const wchar_t* text;
    unsigned long long expected;
  } const rows[] = {
      {L"1970-01-01T00:00:01Z", 1},
      {L"2020-01-02T03:04:05Z", 1577934245},
      {L"2000-02-29T23:59:59Z", 951868799},
      {L"2038-01-19T03:14:08Z", 2147483648ull},
      {L"2106-02-07T06:28:16Z", 4294967296ull},
      // Everything else is 0.
      {L"", 0},
      {L"2020-01-02 03:04:05Z", 0},
      {L"2020-01-02T03:04:05.123Z", 0},
      {L"2020-01-02T03:04:05.5Z", 0},
      {L"2020-01-02T03:04:05+01:00", 0},
      {L"2020-01-02T03:04:05", 0},
      {L"2020-01-02T03:04:05z", 0},
      {L" 2020-01-02T03:04:05Z", 0},
      {L"2020-01-02T03:04:05Z ", 0},
      {L"2020-1-02T03:04:05Z", 0},
      {L"2020-01-02", 0},
      {L"2021-02-29T00:00:00Z", 0},
      {L"2020-13-01T00:00:00Z", 0},
      {L"2020-00-10T00:00:00Z", 0},
      {L"2020-04-31T00:00:00Z", 0},
      {L"2020-01-02T24:00:00Z", 0},
      {L"2020-01-02T23:60:00Z", 0},
      {L"2020-01-02T23:59:60Z", 0},
      {L"1969-12-31T23:59:59Z", 0},
      {L"2020-01-0xT03:04:05Z", 0},
      {L"\uff12\uff10\uff12\uff10-01-02T03:04:05Z", 0},  // full-width digits
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected, ZEV::ZEVServerTimeToTimestamp(row.text)) << ZEV::WideToUTF8(row.text);
  }
}

TEST(TextUtilsTest, ServerTimeParsesOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the elements never move, and each thread writes just its
  // own one. That makes a lock unnecessary.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      wchar_t text[32];
      for (int i = 0; i < 2000; ++i) {
        // The offset by t makes the threads parse different days at the same moment, so a shared
        // buffer would show. For t = 3 and i = 30 the day is 1 + 33 % 28 = 6, and expected is
        // 983448000 + 5 * 86400 = 983880000.
        const int day = 1 + (t + i) % 28;
        swprintf(text, 32, L"2001-03-%02dT12:00:00Z", day);
        const unsigned long long expected = 983448000ull + (day - 1) * 86400ull;
        if (ZEV::ZEVServerTimeToTimestamp(text) != expected) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    // The counts may be read only after the joins, and a thread object destroyed while still
    // joinable would end the program.
    thread.join();
  }
  for (int f : failures) {
    EXPECT_EQ(0, f);
  }
}

TEST(TextUtilsTest, TimeArithmetic) {
  EXPECT_EQ(1000u, ZEV::ConvertEpochToMilliSeconds(1));
  EXPECT_EQ(1u, ZEV::ConvertMilliSecondsToEpoch(1999));
  EXPECT_EQ(0u, ZEV::ConvertMilliSecondsToEpoch(999));
  EXPECT_EQ(1577934245u, ZEV::ConvertMilliSecondsToEpoch(1577934245123ull));

  EXPECT_EQ(1u, ZEV::NSTimeIntervalToTimestamp(1.9));
  EXPECT_EQ(1700000000u, ZEV::NSTimeIntervalToTimestamp(1700000000.75));
  // Converting a negative, NaN or too large double straight to an unsigned integer is undefined in
  // C++. The results asked for here are 0, 0 and the largest value.
  EXPECT_EQ(0u, ZEV::NSTimeIntervalToTimestamp(-5.5));
  EXPECT_EQ(0u, ZEV::NSTimeIntervalToTimestamp(std::nan("")));
  EXPECT_EQ(std::numeric_limits<unsigned long long>::max(), ZEV::NSTimeIntervalToTimestamp(1e30));
  EXPECT_EQ(1700000000.0, ZEV::TimestampToNSTimeInterval(1700000000));

  // The clock is read before and after the call, so the value in between is bounded even if a
  // second ticks over.
  const long long before = static_cast<long long>(std::time(nullptr));
  const boost::posix_time::time_duration now = ZEV::SecondsSinceEpoch();
  const long long after = static_cast<long long>(std::time(nullptr));
  EXPECT_GE(now.total_seconds(), before);
  EXPECT_LE(now.total_seconds(), after);
  EXPECT_EQ(0, now.fractional_seconds());

  const boost::posix_time::time_duration hourAgo = now - boost::posix_time::hours(1);
  const long long since = ZEV::SecondsSinceGivenTime(hourAgo).total_seconds();
  EXPECT_GE(since, 3600);
  // A minute of slack keeps a slow run from failing.
  EXPECT_LE(since, 3600 + 60);
}

// The unit is picked from the byte count before rounding: 1048575 is below 1048576, so it stays in
// KB, and 1023.999 then rounds to 1024.0. GB is the largest unit, so 5 * 2^40 bytes read as
// 5120.0GB.
TEST(TextUtilsTest, HumanReadableFileSize) {
  struct {
    unsigned long long bytes;
    const wchar_t* text;
  } const rows[] = {
      {0, L"0.0B"},
      {1023, L"1023.0B"},
      {1024, L"1.0KB"},
      {1536, L"1.5KB"},
      {1048575, L"1024.0KB"},
      {1048576, L"1.0MB"},
      {1073741823, L"1024.0MB"},
      {1073741824, L"1.0GB"},
      {5ull << 40, L"5120.0GB"},
      {~0ull, L"17179869184.0GB"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, ZEV::HumanReadableFileSize(row.bytes)) << row.bytes;
  }
}

// Commas separate groups of three counted from the right, with none in front of a full leading
// group, as 100,000 shows. The last row is the largest 64-bit value, with 20 digits and six
// commas.
TEST(TextUtilsTest, FormatNumber) {
  struct {
    unsigned long long number;
    const wchar_t* text;
  } const rows[] = {
      {0, L"0"},
      {999, L"999"},
      {1000, L"1,000"},
      {99999, L"99,999"},
      {100000, L"100,000"},
      {1234567, L"1,234,567"},
      {18446744073709551615ull, L"18,446,744,073,709,551,615"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text, ZEV::FormatNumber(row.number));
  }
}

}  // namespace
