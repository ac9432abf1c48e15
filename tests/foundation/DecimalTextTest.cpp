/*
 * Checks the strict parsing of decimal text into 32-bit and 64-bit integers. Tables and edge
 * values pin what is accepted, and that out-of-range numbers are refused instead of wrapped or
 * clamped.
 */
#include <gtest/gtest.h>

#include "foundation/DecimalText.h"
#include "foundation/TextUtils.h"

namespace {

TEST(DecimalTextTest, Int32AcceptsOnlySignAndDigitsWithinRange) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  };
  // The smallest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
  const Case cases[] = {
      {L"0", true, 0},
      {L"7", true, 7},
      {L"+7", true, 7},
      {L"-7", true, -7},
      {L"-0", true, 0},
      {L"007", true, 7},
      {L"2147483647", true, 2147483647},
      {L"-2147483648", true, -2147483647 - 1},
      {L"2147483648", false, 0},
      {L"-2147483649", false, 0},
      {L"99999999999999999999999", false, 0},
      {L"", false, 0},
      {L"-", false, 0},
      {L"+", false, 0},
      {L" 1", false, 0},
      {L"1 ", false, 0},
      {L"1x", false, 0},
      {L"0x10", false, 0},
      {L"1.5", false, 0},
      {L"--1", false, 0},
      {L"\x0661", false, 0},  // an Arabic-Indic digit is no decimal digit here
  };
  for (const Case& c : cases) {
    // A start value that no row expects shows that a refused text leaves the output untouched.
    int value = 12345;
    EXPECT_EQ(ZEV::ParseDecimalInt32(c.text, value), c.ok) << ZEV::WideToUTF8(c.text);
    EXPECT_EQ(value, c.ok ? c.value : 12345) << ZEV::WideToUTF8(c.text);
  }
}

// Each limit is paired with a number one beyond it, except the signed minimum.
TEST(DecimalTextTest, SixtyFourBitEdges) {
  long long signedValue = 0;
  EXPECT_TRUE(ZEV::ParseDecimalInt64(L"-9223372036854775808", signedValue));
  EXPECT_EQ(signedValue, INT64_MIN);
  EXPECT_TRUE(ZEV::ParseDecimalInt64(L"9223372036854775807", signedValue));
  EXPECT_EQ(signedValue, INT64_MAX);
  EXPECT_FALSE(ZEV::ParseDecimalInt64(L"9223372036854775808", signedValue));

  unsigned long long unsignedValue = 0;
  EXPECT_TRUE(ZEV::ParseDecimalUInt64(L"18446744073709551615", unsignedValue));
  EXPECT_EQ(unsignedValue, UINT64_MAX);
  EXPECT_FALSE(ZEV::ParseDecimalUInt64(L"18446744073709551616", unsignedValue));
  // The unsigned parser refuses any sign, even the plus that the 32-bit one accepts.
  EXPECT_FALSE(ZEV::ParseDecimalUInt64(L"-1", unsignedValue));
  EXPECT_FALSE(ZEV::ParseDecimalUInt64(L"+1", unsignedValue));
}

}  // namespace
