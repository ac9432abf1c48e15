/*
 * Builds the signature text for a server request and keeps the clock correction it relies on.
 * SetServerTime derives the offset from a transaction ID, and later signatures add it to the local
 * time before choosing the time bucket. The clock, hash, key and UUID are virtual calls supplied
 * by the derived class. The offset is the only shared state, and its atomic type lets signing and
 * updating run on different threads.
 */
#include "session/APISecuritySignature.h"

#include <openssl/rand.h>

#include <cwctype>
#include <random>

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "session/RequestSignatureConstants.h"

namespace ZEV {
namespace Shared {
namespace Security {

std::atomic<std::int64_t> APISecuritySignature::serverTimeOffset{0};

namespace {

namespace RS = ZEV::RequestSignature;

// The mask comes from the system's cryptographic generator: a predictable mask would tell an
// eavesdropper which nonce slices the second digest covers.
unsigned DrawMask() {
  unsigned char byte = 0;
  if (RAND_bytes(&byte, 1) != 1) {
    // Used only when RAND_bytes reports failure, so a mask is drawn in that case as well.
    std::random_device device;
    byte = static_cast<unsigned char>(device());
  }
  return RS::MaskFromDraw(byte);
}

// The loop runs at least once, so 0 gives "0" and not an empty text. The width is a minimum: 0x2f
// with width 4 gives "002f", but a longer value is not cut.
std::wstring Hex(std::uint64_t value, std::size_t width) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  do {
    text.insert(text.begin(), kDigits[value & 0xf]);
    value >>= 4;
  } while (value != 0);
  if (text.size() < width) {
    text.insert(0, width - text.size(), L'0');
  }
  return text;
}

}  // namespace

std::wstring APISecuritySignature::GenerateAPISecuritySignature(std::wstring signedText) const {
  // Time and offset are read once, so bucket and position describe the same instant even if the
  // offset changes meanwhile.
  const std::int64_t t = GetCurrentTime() + serverTimeOffset.load();
  const std::int64_t bucket = RS::BucketOf(t);
  const std::int64_t position = t - bucket * RS::kBucketSeconds;
  const std::wstring bucketText = std::to_wstring(bucket);
  const unsigned mask = DrawMask();

  std::wstring nonce = GetUUID();
  // Cuts the UUID to leave room for the position digits and one mask digit, which bring the nonce
  // back to its fixed length.
  nonce.resize(RS::kNonceLength - RS::kPositionDigits - 1, L'0');
  nonce += Hex(static_cast<std::uint64_t>(position), RS::kPositionDigits);
  nonce += Hex(mask, 1);

  // The slices are taken from the finished nonce, so this must follow both appends. The mask
  // travels as the nonce's last digit.
  const std::wstring slices = RS::SelectNonceSlices(nonce, mask);
  const std::wstring key = GetLicenseKey();
  return GetMD5Hash(key + signedText + bucketText) + nonce +
         GetMD5Hash(key + signedText + slices + bucketText);
}

void APISecuritySignature::SetServerTime(const std::wstring& txnId) {
  if (txnId.size() < RS::kTxnIdClockDigits) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSignIn,
                 L"Transaction ID too short to carry the server time; clock offset unchanged");
    return;
  }
  std::uint64_t milliseconds = 0;
  for (std::size_t i = txnId.size() - RS::kTxnIdClockDigits; i < txnId.size(); ++i) {
    const wchar_t c = txnId[i];
    unsigned digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else if (c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else {
      break;
    }
    // Twelve hex digits are 48 bits, so the sum cannot overflow. An ending of 0000000007d0 gives
    // 2000 milliseconds, which the division below turns into 2 seconds.
    milliseconds = milliseconds * 16 + digit;
  }
  // Positive when the server is ahead: server second 1000 against local second 990 stores 10.
  const std::int64_t offset = static_cast<std::int64_t>(milliseconds / 1000) - GetCurrentTime();
  serverTimeOffset.store(offset);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
               L"Server clock offset set to " << offset << L" seconds");
}

std::int64_t APISecuritySignature::GetServerTimeOffset() { return serverTimeOffset.load(); }

void APISecuritySignature::SetServerTimeOffset(std::int64_t seconds) {
  serverTimeOffset.store(seconds);
}

}  // namespace Security
}  // namespace Shared
}  // namespace ZEV
