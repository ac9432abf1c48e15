#pragma once

#include <cstdint>
#include <string>

namespace ZEVRef {

// Checks the request signature (layout in session/RequestSignatureConstants.h). The server
// cannot read the signing time from the digests, so it tries the time buckets around its own
// clock: first those inside the accepted window, then, to tell a wrong clock from a wrong
// signature, those up to `searchSeconds` away.
// Immutable after construction; safe to use from any thread.
class SignatureVerifier {
 public:
  enum class Result {
    kValid,      // digests match a time inside the window
    kClockSkew,  // digests match, but for a time outside the window
    kInvalid,    // malformed, or no time within the search range matches
  };

  SignatureVerifier(std::string applicationKey, std::int64_t windowSeconds,
                    std::int64_t searchSeconds);

  Result Verify(const std::string& signature, const std::string& signedText,
                std::int64_t nowSeconds) const;

  // Makes a signature for the given time and nonce prefix (28 hex digits) and mask. The server
  // does not sign; tests use it to produce signatures exactly as the agent does.
  std::string Sign(const std::string& signedText, std::int64_t timeSeconds,
                   const std::string& noncePrefix, unsigned mask) const;

  std::int64_t WindowSeconds() const { return windowSeconds_; }

 private:
  bool DigestsMatch(const std::string& signedText, const std::string& slices, std::int64_t bucket,
                    const std::string& h1, const std::string& h2) const;

  std::string key_;
  std::int64_t windowSeconds_;
  std::int64_t searchSeconds_;
};

}  // namespace ZEVRef
