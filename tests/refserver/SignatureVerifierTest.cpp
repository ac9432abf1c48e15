// The request signature check against signatures made exactly as the agent makes them.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "http/SignatureVerifier.h"
#include "session/RequestSignatureConstants.h"

namespace {

using ZEVRef::SignatureVerifier;
using Result = SignatureVerifier::Result;
namespace Sig = ZEV::RequestSignature;

// Signs request texts with the verifier's own Sign and hands the results, whole or altered, to
// Verify. The clock is passed in as kNow, so the time offsets are exact and do not depend on when
// the tests run. The first test pins the constants and slice selection that signing relies on, the
// second pins where the nonce sits in a signature, and the table pairs signatures with the verdict
// they must get.
constexpr std::int64_t kNow = 1765700000;
// Three hex digits of time and one mask digit follow these 28, which makes the 32 characters of
// the nonce.
const std::string kPrefix = "0123456789abcdef0123456789ab";  // 28 hex digits

// Accepts 300 seconds either side of the clock. The seven days are how far a signature is still
// recognised as merely mistimed: 3600 seconds off gives kClockSkew, 30 days off gives kInvalid.
SignatureVerifier Verifier() {
  return SignatureVerifier(Sig::kDefaultApplicationKey, 300, 7 * 86400);
}

TEST(SignatureVerifierTest, SharedConstantsDescribeTheLayout) {
  EXPECT_EQ(std::string(Sig::kDefaultApplicationKey).size(), Sig::kApplicationKeyLength);
  EXPECT_EQ(std::wstring(Sig::kDefaultApplicationKeyWide).size(), Sig::kApplicationKeyLength);
  for (unsigned draw = 0; draw < 64; ++draw) {
    const unsigned mask = Sig::MaskFromDraw(draw);
    EXPECT_GE(mask, Sig::kMaskMin);
    EXPECT_LE(mask, Sig::kMaskMax);
  }
  const std::string nonce = "aaaaaaaabbbbbbbbccccccccdddddddd";
  EXPECT_EQ(Sig::SelectNonceSlices(nonce, 1), "aaaaaaaa");
  // Bit n of the mask selects the nth run of eight characters, lowest bit first: 6 is binary 0110,
  // so slices 1 and 2 are joined.
  EXPECT_EQ(Sig::SelectNonceSlices(nonce, 6), "bbbbbbbbcccccccc");
  EXPECT_EQ(Sig::SelectNonceSlices(nonce, 15), nonce);
  EXPECT_EQ(Sig::SelectNonceSlices(std::wstring(L"aaaaaaaabbbbbbbbccccccccdddddddd"), 8),
            L"dddddddd");
}

TEST(SignatureVerifierTest, SignaturesHaveTheAgreedShape) {
  const std::string signature = Verifier().Sign("GET/workspace", kNow, kPrefix, 9);
  ASSERT_EQ(signature.size(), Sig::kSignatureLength);
  const std::string nonce = signature.substr(32, 32);
  EXPECT_EQ(nonce.substr(0, 28), kPrefix);
  // Room for three hex digits and the terminating zero. The digits are the seconds since the
  // current bucket began.
  char position[4];
  std::snprintf(position, sizeof position, "%03llx",
                static_cast<unsigned long long>(kNow % Sig::kBucketSeconds));
  EXPECT_EQ(nonce.substr(28, 3), position);
  EXPECT_EQ(nonce.substr(31), "9");
}

TEST(SignatureVerifierTest, TableOfSignatures) {
  const SignatureVerifier verifier = Verifier();
  const std::string text = "POST/folders/";
  const std::string good = verifier.Sign(text, kNow, kPrefix, 5);
  std::string tamperedSlice = good;
  // Swapping between '0' and '1' keeps the character a hex digit, so the change of value alone
  // must cause the refusal.
  tamperedSlice[32] = tamperedSlice[32] == '0' ? '1' : '0';  // slice 0 is selected by mask 5
  std::string tamperedUnselected = good;
  tamperedUnselected[32 + 8] = tamperedUnselected[32 + 8] == '0' ? '1' : '0';  // slice 1 is not
  std::string upper = good;
  // A digit has no upper case, so it becomes 'A': 'c' turns into 'C', but '7' turns into 'A'.
  // Either way the signature holds a capital letter.
  upper[0] = static_cast<char>(std::toupper(upper[0]) == upper[0] ? 'A' : std::toupper(upper[0]));
  std::string zeroMask = verifier.Sign(text, kNow, kPrefix, 5);
  // Index 63 is the last nonce character, 32 + 31, which holds the mask. Zero would select no
  // slice at all.
  zeroMask[63] = '0';

  struct Case {
    const char* what;
    std::string signature;
    std::string signedText;
    Result expected;
  };
  const std::vector<Case> cases = {
      {"good", good, text, Result::kValid},
      {"edge of window", verifier.Sign(text, kNow - 300, kPrefix, 5), text, Result::kValid},
      {"future edge", verifier.Sign(text, kNow + 300, kPrefix, 3), text, Result::kValid},
      {"an hour slow", verifier.Sign(text, kNow - 3600, kPrefix, 5), text, Result::kClockSkew},
      {"a day fast", verifier.Sign(text, kNow + 86400, kPrefix, 7), text, Result::kClockSkew},
      {"beyond search", verifier.Sign(text, kNow - 30 * 86400, kPrefix, 5), text, Result::kInvalid},
      {"other path", good, "POST/folders/x", Result::kInvalid},
      {"other verb", good, "PUT/folders/", Result::kInvalid},
      {"other key",
       SignatureVerifier("0000000000000000000000000000000000000000", 300, 300)
           .Sign(text, kNow, kPrefix, 5),
       text, Result::kInvalid},
      {"selected slice changed", tamperedSlice, text, Result::kInvalid},
      {"mask zero", zeroMask, text, Result::kInvalid},
      {"upper case", upper, text, Result::kInvalid},
      {"short", good.substr(0, 95), text, Result::kInvalid},
      {"empty", "", text, Result::kInvalid},
      {"not hex", std::string(96, 'g'), text, Result::kInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verifier.Verify(c.signature, c.signedText, kNow), c.expected) << c.what;
  }
  // A nonce character outside the selected slices is not covered by the digests, by design.
  EXPECT_EQ(verifier.Verify(tamperedUnselected, text, kNow), Result::kValid);
}

}  // namespace
