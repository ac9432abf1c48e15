#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ZEV {
namespace Shared {
namespace Security {

// The request signature: H1 + nonce + H2 (96 lower-case hex characters) over the signed text
// (verb + API path), the application key and the current time bucket; the fixed terms are in
// session/RequestSignatureConstants.h, shared with the reference server. The clock, the digest,
// the key and the UUID come from the platform class that derives from this one.
//
// Thread contract: objects hold no data; any thread may sign at any time. The server-time
// offset is one process-wide atomic value: SetServerTime replaces it (last writer wins) and
// every signature reads it once.
class APISecuritySignature {
 public:
  virtual ~APISecuritySignature() = default;

  virtual std::wstring GenerateAPISecuritySignature(std::wstring signedText) const;
  // Whole seconds since 1970, as this process believes them (before the server offset).
  virtual std::int64_t GetCurrentTime() const = 0;
  // 32 lower-case hex digits of the MD5 of the UTF-8 form.
  virtual std::wstring GetMD5Hash(const std::wstring& text) const = 0;
  virtual std::wstring GetLicenseKey() const = 0;
  // 32 lower-case hex digits, fresh for every call.
  virtual std::wstring GetUUID() const = 0;
  // Takes the server's clock from the last 12 characters of a transaction ID (hex
  // milliseconds since 1970) and keeps the offset to GetCurrentTime() for all later
  // signatures. An ID shorter than 12 characters carries no clock: the offset stays.
  virtual void SetServerTime(const std::wstring& txnId);

  // The offset in force, in seconds; 0 at start-up. The setter exists for tests.
  static std::int64_t GetServerTimeOffset();
  static void SetServerTimeOffset(std::int64_t seconds);

 private:
  static std::atomic<std::int64_t> serverTimeOffset;
};

}  // namespace Security
}  // namespace Shared
}  // namespace ZEV
