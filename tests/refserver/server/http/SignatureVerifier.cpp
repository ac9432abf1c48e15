/*
 * Checks and makes request signatures built from two MD5 digests with a nonce between them. Verify
 * splits the text, reads the second within the bucket and the mask out of the nonce, then tries
 * time buckets near the given clock until DigestsMatch reproduces both digests. Sign builds the
 * same layout from a known time, so the two must change together. The members are only read after
 * construction.
 */
#include "http/SignatureVerifier.h"

#include <cstdio>
#include <cstdlib>

#include "core/Md5.h"
#include "session/RequestSignatureConstants.h"

namespace ZEVRef {

namespace Sig = ZEV::RequestSignature;

namespace {

bool IsLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// A search range shorter than the window is raised to the window, so every time that would count
// as valid is also tried.
SignatureVerifier::SignatureVerifier(std::string applicationKey, std::int64_t windowSeconds,
                                     std::int64_t searchSeconds)
    : key_(std::move(applicationKey)),
      windowSeconds_(windowSeconds),
      searchSeconds_(searchSeconds < windowSeconds ? windowSeconds : searchSeconds) {}

bool SignatureVerifier::DigestsMatch(const std::string& signedText, const std::string& slices,
                                     std::int64_t bucket, const std::string& h1,
                                     const std::string& h2) const {
  const std::string b = std::to_string(bucket);
  // The second digest is computed only when the first matches, so a wrong bucket costs one MD5.
  return Md5Hex(key_ + signedText + b) == h1 && Md5Hex(key_ + signedText + slices + b) == h2;
}

SignatureVerifier::Result SignatureVerifier::Verify(const std::string& signature,
                                                    const std::string& signedText,
                                                    std::int64_t nowSeconds) const {
  // The length and digit check comes first, so the fixed offsets below stay in range and the
  // number parsing meets only hex digits.
  if (signature.size() != Sig::kSignatureLength || !IsLowerHex(signature)) {
    return Result::kInvalid;
  }
  const std::string h1 = signature.substr(0, Sig::kDigestLength);
  const std::string nonce = signature.substr(Sig::kDigestLength, Sig::kNonceLength);
  const std::string h2 = signature.substr(Sig::kDigestLength + Sig::kNonceLength);
  // The position digits end just before the nonce's last character, which is the mask.
  const std::size_t positionAt = Sig::kNonceLength - 1 - Sig::kPositionDigits;
  const std::int64_t position =
      std::strtoll(nonce.substr(positionAt, Sig::kPositionDigits).c_str(), nullptr, 16);
  const unsigned mask =
      static_cast<unsigned>(std::strtoul(nonce.substr(Sig::kNonceLength - 1).c_str(), nullptr, 16));
  // A position must fall inside one bucket, otherwise the same moment could be written under two
  // bucket numbers.
  if (position >= Sig::kBucketSeconds || mask < Sig::kMaskMin || mask > Sig::kMaskMax) {
    return Result::kInvalid;
  }
  const std::string slices = Sig::SelectNonceSlices(nonce, mask);

  // Walk outward from the bucket of the server's clock, so a valid signature matches at once.
  const std::int64_t centre = Sig::BucketOf(nowSeconds);
  // The extra bucket makes up for the rounded-down division. If buckets were 600 seconds, a search
  // of 900 would give 900 / 600 + 1 = 2 buckets each way; the skew test below drops times that lie
  // too far out.
  const std::int64_t reach = searchSeconds_ / Sig::kBucketSeconds + 1;
  for (std::int64_t distance = 0; distance <= reach; ++distance) {
    const std::int64_t candidates[2] = {centre - distance, centre + distance};
    // At distance 0 both candidates are the same bucket, so it is tried once.
    for (int i = 0; i < (distance == 0 ? 1 : 2); ++i) {
      const std::int64_t bucket = candidates[i];
      const std::int64_t time = bucket * Sig::kBucketSeconds + position;
      const std::int64_t skew = time > nowSeconds ? time - nowSeconds : nowSeconds - time;
      if (skew > searchSeconds_) {
        continue;
      }
      if (DigestsMatch(signedText, slices, bucket, h1, h2)) {
        return skew <= windowSeconds_ ? Result::kValid : Result::kClockSkew;
      }
    }
  }
  return Result::kInvalid;
}

// The mask must fit one hex digit: the nonce keeps only its low four bits, while the slices are
// chosen with the whole value.
std::string SignatureVerifier::Sign(const std::string& signedText, std::int64_t timeSeconds,
                                    const std::string& noncePrefix, unsigned mask) const {
  const std::int64_t bucket = Sig::BucketOf(timeSeconds);
  char position[8];
  // Zero padding keeps the nonce at its fixed width: 10 seconds into a bucket becomes "00a".
  std::snprintf(position, sizeof position, "%03llx",
                static_cast<unsigned long long>(timeSeconds - bucket * Sig::kBucketSeconds));
  char maskDigit[4];
  std::snprintf(maskDigit, sizeof maskDigit, "%x", mask & 0xf);
  const std::string nonce = noncePrefix + position + maskDigit;
  const std::string b = std::to_string(bucket);
  return Md5Hex(key_ + signedText + b) + nonce +
         Md5Hex(key_ + signedText + Sig::SelectNonceSlices(nonce, mask) + b);
}

}  // namespace ZEVRef
