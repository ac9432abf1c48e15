#pragma once

#include <string>

namespace ZEV {

class IInputStream;

// Reads a whole answer body that is to be parsed as XML. The parsed tree and the wide copy of
// the text together take several times the bytes received, so an answer above the limit is
// refused as soon as it passes it instead of being read on.
//
// Thread contract: no state; any thread.
class BoundedAnswerReader {
 public:
  // Preference holding the limit in bytes (decimal); a missing, malformed or zero value
  // means kDefaultLimit.
  static constexpr const wchar_t* kLimitKey = L"MaxServerAnswerBytes";
  static constexpr unsigned long long kDefaultLimit = 64ULL * 1024 * 1024;

  // The limit in force, read from the preferences at each call.
  static unsigned long long Limit();
  // The body; throws UnexpectedServerResponseException (after one log line in "ServrCall"
  // naming the call) once more than `limit` bytes have arrived.
  static std::string Read(IInputStream& stream, unsigned long long limit, int callNumber);
};

}  // namespace ZEV
