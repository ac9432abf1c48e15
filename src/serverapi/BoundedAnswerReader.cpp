/*
 * Collects a stream into one string chunk by chunk and gives up with an exception once the total
 * would pass the caller's limit, so no partial body is ever returned.
 */
#include "serverapi/BoundedAnswerReader.h"

#include <vector>

#include "foundation/DecimalText.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "localmodel/streams/IInputStream.h"

namespace ZEV {

namespace {
constexpr size_t kReadChunk = 65536;
}

unsigned long long BoundedAnswerReader::Limit() {
  unsigned long long limit = 0;
  const std::wstring text = IPreferences::Instance()->GetStringSetting(kLimitKey, std::wstring());
  if (!ParseDecimalUInt64(text, limit) || limit == 0) {
    return kDefaultLimit;
  }
  return limit;
}

std::string BoundedAnswerReader::Read(IInputStream& stream, unsigned long long limit,
                                      int callNumber) {
  std::string body;
  std::vector<char> buffer(kReadChunk);
  bool more = true;
  while (more) {
    size_t count = 0;
    more = stream.Read(buffer.data(), buffer.size(), count);
    // Subtraction cannot wrap here, because accepted chunks keep body.size() at or below limit.
    // With a limit of 100 and 60 bytes held, 40 more are appended and 41 throw.
    if (count > limit - body.size()) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                   L"Response(" << callNumber << L") refused: the answer is larger than " << limit
                                << L" bytes");
      throw UnexpectedServerResponseException();
    }
    body.append(buffer.data(), count);
  }
  return body;
}

}  // namespace ZEV
