// ctest-label: component
// The request signature: its layout, its time parts, the clock correction, and the reference
// server's verdict on signed and tampered requests.

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "RefServer.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/TransportTestSupport.h"
#include "session/DesktopAPISecuritySignature.h"
#include "session/RequestSignatureConstants.h"

namespace {

namespace RS = ZEV::RequestSignature;
using ZEV::DesktopAPISecuritySignature;
using ZEV::Shared::Security::APISecuritySignature;

// A signature whose clock stands still.
class FixedClockSignature : public DesktopAPISecuritySignature {
 public:
  explicit FixedClockSignature(std::int64_t now) : now_(now) {}
  // The time parts of a signature come from this value plus the server offset, so a test can work
  // them out beforehand.
  std::int64_t GetCurrentTime() const override { return now_; }

 private:
  std::int64_t now_;
};

// Pads with zeros to at least width digits, in lower case: Hex(10, 3) gives "00a". A value that
// needs more digits is not cut.
std::wstring Hex(std::uint64_t value, int width) {
  wchar_t buffer[32];
  swprintf(buffer, 32, L"%0*llx", width, static_cast<unsigned long long>(value));
  return buffer;
}

bool IsLowerHex(const std::wstring& text) {
  // Empty text passes as well, which is why the length is checked before this is called.
  return text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

class RequestSignatureTest : public testing::Test {
 protected:
  // The offset is static and so shared by all signers in the process. It is cleared on both sides
  // of a test, since one value left over would shift every later signature.
  void SetUp() override { APISecuritySignature::SetServerTimeOffset(0); }
  void TearDown() override {
    APISecuritySignature::SetServerTimeOffset(0);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kLocalTimeOffset);
    ZEV::IPreferences::Instance()->DeleteSetting(RS::kApplicationKeyPreference);
  }
};

TEST_F(RequestSignatureTest, LayoutDigestsAndTimePartsFollowTheSharedTerms) {
  const std::int64_t now = 1700000123;
  const FixedClockSignature signer(now);
  const std::wstring text = L"GET/workspace";
  const std::wstring signature = signer.GenerateAPISecuritySignature(text);
  // An assertion and not an expectation, because the pieces cut out below rely on this length.
  ASSERT_EQ(RS::kSignatureLength, signature.size());
  EXPECT_TRUE(IsLowerHex(signature));

  // Characters 0 to 31 are the first digest, 32 to 63 the nonce, and the second digest starts at
  // 64. The nonce itself ends with three digits for the seconds within the bucket and one mask
  // digit.
  const std::wstring nonce = signature.substr(32, 32);
  EXPECT_EQ(Hex(now % RS::kBucketSeconds, 3), nonce.substr(28, 3));
  const unsigned mask = static_cast<unsigned>(std::stoul(nonce.substr(31, 1), nullptr, 16));
  EXPECT_GE(mask, RS::kMaskMin);

  const std::wstring key = RS::kDefaultApplicationKeyWide;
  // Whole division: the digests use the number of the bucket, while the seconds left over travel
  // in the nonce.
  const std::wstring bucket = std::to_wstring(now / RS::kBucketSeconds);
  EXPECT_EQ(signer.GetMD5Hash(key + text + bucket), signature.substr(0, 32));
  // The second digest also covers the slices of the nonce that the mask selects, so the expected
  // value has to be rebuilt from the nonce and mask found in the signature itself.
  EXPECT_EQ(signer.GetMD5Hash(key + text + RS::SelectNonceSlices(nonce, mask) + bucket),
            signature.substr(64));

  // Another signature of the same second: same time parts, fresh nonce.
  const std::wstring again = signer.GenerateAPISecuritySignature(text);
  // The first digest contains nothing random, so it is the same for the same text, key and bucket.
  EXPECT_EQ(signature.substr(0, 32), again.substr(0, 32));
  EXPECT_EQ(signature.substr(60, 3), again.substr(60, 3));
  // Compares the 28 digits in front of the time part; the rest of the nonce is fixed by the clock,
  // apart from the mask.
  EXPECT_NE(signature.substr(32, 28), again.substr(32, 28));
}

TEST_F(RequestSignatureTest, MaskDigitsComeFromTheWholeRange) {
  const FixedClockSignature signer(1700000000);
  std::set<wchar_t> masks;
  for (int i = 0; i < 400; ++i) {
    // Index 63 is the last character of the nonce, the mask digit: 32 for the first digest plus
    // 31.
    const wchar_t digit = signer.GenerateAPISecuritySignature(L"GET/x")[63];
    EXPECT_NE(L'0', digit);
    masks.insert(digit);
  }
  // A seeded standard generator would give one mask per second; a cryptographic source gives
  // (nearly) all fifteen.
  EXPECT_GT(masks.size(), 10u);
}

TEST_F(RequestSignatureTest, ServerTimeFromTheTransactionID) {
  const std::int64_t now = 1700000000;
  FixedClockSignature signer(now);
  // The 999 ms show that parts of a second are dropped and not rounded: the offset below is 500,
  // not 501.
  const std::uint64_t serverMillis = static_cast<std::uint64_t>(now + 500) * 1000 + 999;
  // The clock is read from the last twelve characters. This time needs eleven hex digits, so the
  // padding to twelve matters.
  signer.SetServerTime(L"0badc0de-" + Hex(serverMillis, 12));
  EXPECT_EQ(500, APISecuritySignature::GetServerTimeOffset());

  // The next signature is made for the server's time.
  const std::wstring nonce = signer.GenerateAPISecuritySignature(L"GET/x").substr(32, 32);
  // The offset is added to the signer's own clock before the seconds within the bucket are taken.
  EXPECT_EQ(Hex((now + 500) % RS::kBucketSeconds, 3), nonce.substr(28, 3));

  // Too short to carry a clock: the offset stays.
  signer.SetServerTime(L"12345678901");
  // The ID has eleven characters, one fewer than a clock needs.
  EXPECT_EQ(500, APISecuritySignature::GetServerTimeOffset());

  // Reading stops at the first character that is no hex digit.
  signer.SetServerTime(L"x-0000003e8zzz");  // last 12: "0000003e8zzz", 1000 ms
  // Hex 3e8 is 1000 ms, so the server's time is second 1 and the offset is 1 - 1700000000 =
  // -1699999999. A new value replaces the 500 and is not added to it.
  EXPECT_EQ(1 - now, APISecuritySignature::GetServerTimeOffset());
}

TEST_F(RequestSignatureTest, LocalTimeOffsetShiftsTheClock) {
  struct Case {
    const wchar_t* text;
    std::int64_t value;
  };
  // Leading blanks and a sign are accepted and reading stops at the first other character. Text
  // without a number gives 0, and so does one too large for 64 bits, which is not cut to the
  // largest value.
  const Case cases[] = {{L"", 0},   {L"-3600", -3600}, {L"  42abc", 42},
                        {L"+7", 7}, {L"abc", 0},       {L"99999999999999999999", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, DesktopAPISecuritySignature::ParseLocalTimeOffset(c.text))
        << ZEV::WideToUTF8(c.text);
  }
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kLocalTimeOffset, L"-3600");
  const std::int64_t expected = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
  // The clock is read twice, here and in the signer, so a difference of up to two seconds is
  // allowed.
  EXPECT_NEAR(static_cast<double>(expected),
              static_cast<double>(DesktopAPISecuritySignature().GetCurrentTime()), 2.0);
}

TEST_F(RequestSignatureTest, ApplicationKeySettingOverridesOnlyWithFortyHexDigits) {
  // Mixed case on purpose: the key is handed out in lower case, whatever way it was typed.
  const std::wstring configured = L"ABCDEF0123456789abcdef0123456789ABCDEF01";
  ZEV::IPreferences::Instance()->SetSetting(RS::kApplicationKeyPreference, configured);
  EXPECT_EQ(L"abcdef0123456789abcdef0123456789abcdef01",
            DesktopAPISecuritySignature().GetLicenseKey());
  // Too short, forty characters with one that is no hex digit, and empty: each falls back to the
  // default key instead of failing.
  for (const wchar_t* bad : {L"abc", L"zbcdef0123456789abcdef0123456789abcdef01", L""}) {
    ZEV::IPreferences::Instance()->SetSetting(RS::kApplicationKeyPreference, bad);
    EXPECT_EQ(RS::kDefaultApplicationKeyWide, DesktopAPISecuritySignature().GetLicenseKey());
  }
}

class SignatureAgainstServerTest : public RequestSignatureTest {
 protected:
  void SetUp() override {
    // Clears the clock offset before the server starts, since both ends read the same machine's
    // clock here.
    RequestSignatureTest::SetUp();
    ZEVRef::RefServerOptions options;
    // Makes the server check the signature, without which the refusals below could not be told
    // from ordinary answers.
    options.enforceSignature = true;
    server_.reset(new ZEVRef::RefServer(options));
    server_->Start();
  }
  void TearDown() override {
    server_->Stop();
    RequestSignatureTest::TearDown();
  }

  // Sends GET /system/links with the given signature; returns the status and the body.
  std::pair<int, std::string> Send(const std::wstring& signature) {
    const std::string url = server_->ApiBaseUrl() + "/system/links";
    const auto request = ZEV::IHTTPRequest::CreateRequest(L"GET", ZEV::UTF8ToWide(url));
    request->SetRequestHeader(L"X-Zqi-Signature", signature);
    request->SendRequest();
    // The body is read before Close, as the caller looks for the error code in it.
    std::pair<int, std::string> result(request->GetHTTPResponseCode(), ZEVTest::ReadBody(*request));
    request->Close();
    return result;
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
};

TEST_F(SignatureAgainstServerTest, SignedRequestIsAcceptedAndTamperedOnesRefused) {
  const DesktopAPISecuritySignature signer;
  // The signed text is the method followed directly by the path below the API base address,
  // without host or base path.
  EXPECT_EQ(200, Send(signer.GenerateAPISecuritySignature(L"GET/system/links")).first);

  std::wstring tampered = signer.GenerateAPISecuritySignature(L"GET/system/links");
  // Index 70 lies in the second digest, which starts at 64. Nonce and time parts stay valid, and
  // the choice between 0 and 1 makes sure the digit really changes.
  tampered[70] = tampered[70] == L'0' ? L'1' : L'0';
  const auto refused = Send(tampered);
  EXPECT_EQ(403, refused.first);
  EXPECT_NE(std::string::npos, refused.second.find("<errorCode>12001</errorCode>"));

  // A signature of another request does not carry over.
  EXPECT_EQ(403, Send(signer.GenerateAPISecuritySignature(L"GET/workspace")).first);

  // Signed with another key.
  ZEV::IPreferences::Instance()->SetSetting(RS::kApplicationKeyPreference,
                                            L"0000000000000000000000000000000000000000");
  // The signer was made before the setting changed, so this refusal also shows that the key is
  // looked up for each signature and not kept from construction.
  EXPECT_EQ(403, Send(signer.GenerateAPISecuritySignature(L"GET/system/links")).first);
}

}  // namespace
