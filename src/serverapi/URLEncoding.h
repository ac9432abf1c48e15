#pragma once

#include <string>

namespace ZEV {

// A form or query parameter value: ASCII letters and digits stay, every other
// UTF-8 byte becomes "%" and two lower-case hexadecimal digits (a b/c gives
// a%20b%2fc, "é" gives %c3%a9). Bytes of 0x80 and above are encoded too, so
// no raw non-ASCII byte ever reaches a URL or a form body. Throws
// std::logic_error for text that is no valid Unicode (see WideToUTF8).
std::wstring URLEncodeParameter(const std::wstring& value);

// One path segment of a URL: the RFC 3986 unreserved characters (letters,
// digits, "-", ".", "_", "~") stay, every other UTF-8 byte becomes "%" and two
// upper-case hexadecimal digits; a segment of exactly "." or ".." is encoded
// whole. An identifier inserted this way can neither add a segment nor climb
// out of its place in the path, nor start a query or fragment.
std::wstring URLEncodePathSegment(const std::wstring& segment);

}  // namespace ZEV
