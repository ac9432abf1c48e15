#pragma once

// The fixed terms of the request signature, shared by the agent (which signs every REST request)
// and the reference server (which checks it). Both ends must agree on every value here, so they
// live in one header-only place that either side includes.
//
// Signature layout: H1 (32 hex) + nonce N (32 hex) + H2 (32 hex), all lower case, where for the
// signed text S (verb + path without the application context, query or body) and the time t:
//   B  = t / kBucketSeconds in decimal, R = t % kBucketSeconds as kPositionDigits lower-case hex,
//   M  = a mask in [kMaskMin, kMaskMax], written as one lower-case hex digit K,
//   N  = 28 random hex digits + R + K,
//   P  = SelectNonceSlices(N, M),
//   H1 = md5(key + S + B), H2 = md5(key + S + P + B).

#include <cstddef>

namespace ZEV {
namespace RequestSignature {

// Built-in value of the application key; both ends also read it from a setting (the agent's
// preference below, the server's command line) so a deployment can change it without a rebuild.
#define ZEV_REQUEST_SIGNATURE_DEFAULT_KEY "e1a28c6c6ec53163fe5e9a169068122d4ae38b01"
inline constexpr char kDefaultApplicationKey[] = ZEV_REQUEST_SIGNATURE_DEFAULT_KEY;
inline constexpr wchar_t kDefaultApplicationKeyWide[] = L"" ZEV_REQUEST_SIGNATURE_DEFAULT_KEY;
inline constexpr std::size_t kApplicationKeyLength = 40;

// Preference of the agent that overrides the built-in key when it holds 40 hex digits.
inline constexpr wchar_t kApplicationKeyPreference[] = L"Debug\\APISecurityKey";

// Request header that carries the signature.
inline constexpr char kHeaderName[] = "X-Zqi-Signature";

// Time buckets: the position inside a bucket must fit in kPositionDigits hex digits.
inline constexpr long long kBucketSeconds = 300;
inline constexpr std::size_t kPositionDigits = 3;
static_assert(kBucketSeconds <= 0x1000, "the bucket position must fit in three hex digits");

// The mask is never zero, so at least one slice of the nonce enters the second digest.
inline constexpr unsigned kMaskMin = 1;
inline constexpr unsigned kMaskMax = 15;

inline constexpr std::size_t kDigestLength = 32;
inline constexpr std::size_t kNonceLength = 32;
inline constexpr std::size_t kSignatureLength = 2 * kDigestLength + kNonceLength;

// Slice rule: the nonce is cut into kSliceCount slices of kSliceLength characters; bit i of the
// mask (value 1 << i) selects slice i, counted from the start of the nonce.
inline constexpr std::size_t kSliceCount = 4;
inline constexpr std::size_t kSliceLength = 8;
static_assert(kSliceCount * kSliceLength == kNonceLength, "the slices must cover the nonce");
static_assert(kMaskMax < (1u << kSliceCount), "every mask bit must select a slice");

// A signature whose time lies outside the server's window is refused with HTTP 403 and this
// error code; the answer's txnId then ends in the server's clock, in milliseconds since 1970,
// as kTxnIdClockDigits hex digits, from which the agent corrects its clock.
inline constexpr int kClockRejectedErrorCode = 12000;
inline constexpr std::size_t kTxnIdClockDigits = 12;

// The bucket that holds time t (seconds since 1970), rounding down also before 1970 so that the
// position t - bucket * kBucketSeconds always lies in [0, kBucketSeconds).
inline long long BucketOf(long long t) {
  long long bucket = t / kBucketSeconds;
  if (t % kBucketSeconds < 0) {
    --bucket;
  }
  return bucket;
}

// Maps any random draw onto the mask range.
inline unsigned MaskFromDraw(unsigned draw) { return kMaskMin + draw % (kMaskMax - kMaskMin + 1); }

// The slice text P: the slices of the nonce selected by the mask, in nonce order. Works on
// narrow and wide strings alike. A nonce of the wrong length gives the slices it has.
template <class String>
String SelectNonceSlices(const String& nonce, unsigned mask) {
  String slices;
  for (std::size_t i = 0; i < kSliceCount; ++i) {
    if ((mask & (1u << i)) != 0 && nonce.size() >= (i + 1) * kSliceLength) {
      slices += nonce.substr(i * kSliceLength, kSliceLength);
    }
  }
  return slices;
}

}  // namespace RequestSignature
}  // namespace ZEV
