/*
 * Looks for control characters byte by byte and for encoding errors by a trial conversion whose
 * result is dropped. CheckStorable turns the combined verdict into an exception.
 */
#include "core/TextRules.h"

#include <boost/locale/encoding_utf.hpp>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"

namespace ZEVRef {
namespace TextRules {

bool IsValidUtf8(const std::string& text) {
  try {
    boost::locale::conv::utf_to_utf<char32_t>(text, boost::locale::conv::stop);
    return true;
  } catch (const boost::locale::conv::conversion_error&) {
    return false;
  }
}

bool HasControlCharacter(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // In UTF-8 the bytes of longer characters are all 0x80 or above, so this test cannot hit the
    // middle of one.
    if (c < 0x20 || c == 0x7f) {
      return true;
    }
    // U+0080 to U+009F are encoded as C2 80 to C2 9F.
    if (c == 0xc2 && i + 1 < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        return true;
      }
    }
  }
  return false;
}

bool IsStorable(const std::string& text) { return !HasControlCharacter(text) && IsValidUtf8(text); }

void CheckStorable(const std::string& text, const std::string& what, const std::string& root) {
  if (!IsStorable(text)) {
    throw ApiError(400, ErrorCodes::kInvalidArgument,
                   what + " holds a control character or is not UTF-8", root);
  }
}

}  // namespace TextRules
}  // namespace ZEVRef
