// Percent-encoding of parameter values and path segments.

#include <gtest/gtest.h>

#include "serverapi/URLEncoding.h"

namespace {

// Feeds fixed wide strings to the two encoders and compares the results exactly, hex case
// included: parameters expect lower-case digits and escape even - _ . ~, while path segments
// expect upper-case digits and keep those four.
struct Case {
  const wchar_t* input;
  const wchar_t* expected;
};

TEST(URLEncodingTest, ParameterValues) {
  const Case cases[] = {
      {L"", L""},
      {L"abcXYZ019", L"abcXYZ019"},
      {L"a b/c", L"a%20b%2fc"},
      {L"-_.~", L"%2d%5f%2e%7e"},
      {L"x=1&y=2", L"x%3d1%26y%3d2"},
      {L"\u00e9", L"%c3%a9"},
      {L"caf\u00e9 \u20ac", L"caf%c3%a9%20%e2%82%ac"},
      {L"\U0001F600", L"%f0%9f%98%80"},
      {L"100%", L"100%25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ZEV::URLEncodeParameter(c.input)) << c.input;
  }
}

TEST(URLEncodingTest, PathSegments) {
  // Only a segment that is exactly . or .. gets its dots escaped, since a path would resolve it as
  // a step.
  const Case cases[] = {
      {L"12345", L"12345"},   {L"A-b_c.d~e", L"A-b_c.d~e"},
      {L"a/b", L"a%2Fb"},     {L"../../users", L"..%2F..%2Fusers"},
      {L".", L"%2E"},         {L"..", L"%2E%2E"},
      {L"...", L"..."},       {L"1?x=2#f", L"1%3Fx%3D2%23f"},
      {L"a b", L"a%20b"},     {L"%2e", L"%252e"},
      {L"\u00e9", L"%C3%A9"}, {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ZEV::URLEncodePathSegment(c.input)) << c.input;
  }
}

}  // namespace
