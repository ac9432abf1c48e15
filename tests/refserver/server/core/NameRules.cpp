/*
 * Judges, compares and derives names as UTF-8 text. Check reports a bad name by throwing, ClashKey
 * folds letter case through a wide-character copy, and Numbered builds its candidate by plain text
 * work, without running Check on it.
 */
#include "core/NameRules.h"

#include <boost/locale/encoding_utf.hpp>

#include <locale>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "core/TextRules.h"

namespace ZEVRef {
namespace NameRules {
namespace {

std::wstring DecodeOrThrow(const std::string& name, const std::string& what) {
  try {
    return boost::locale::conv::utf_to_utf<wchar_t>(name, boost::locale::conv::stop);
  } catch (const boost::locale::conv::conversion_error&) {
    throw ApiError(400, ErrorCodes::kInvalidName, what + " is not valid UTF-8");
  }
}

// The locale is built on first use and kept for the rest of the process, so the facet pointer
// handed out stays valid.
const std::ctype<wchar_t>* UnicodeCaseTable() {
  // The C.UTF-8 locale folds letters beyond ASCII; without it, ASCII folding still holds.
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  return &std::use_facet<std::ctype<wchar_t>>(locale);
}

}  // namespace

void Check(const std::string& name, std::size_t maxLength, const std::string& what) {
  if (name.empty() || name == "." || name == "..") {
    throw ApiError(400, ErrorCodes::kInvalidName, what + " is not a usable name");
  }
  if (name.find('/') != std::string::npos || TextRules::HasControlCharacter(name)) {
    throw ApiError(400, ErrorCodes::kInvalidName, what + " holds a forbidden character");
  }
  // The limit counts decoded characters, not bytes: "é" takes two bytes but counts as one.
  if (DecodeOrThrow(name, what).size() > maxLength) {
    throw ApiError(400, ErrorCodes::kInvalidName, what + " is too long");
  }
}

std::string ClashKey(const std::string& name) {
  std::wstring wide;
  try {
    wide = boost::locale::conv::utf_to_utf<wchar_t>(name, boost::locale::conv::stop);
  } catch (const boost::locale::conv::conversion_error&) {
    // A name that cannot be decoded is its own key, so it clashes only with the very same bytes.
    return name;
  }
  UnicodeCaseTable()->tolower(&wide[0], &wide[0] + wide.size());
  return boost::locale::conv::utf_to_utf<char>(wide);
}

std::string Numbered(const std::string& name, unsigned n) {
  // The last dot decides: "a.tar.gz" with 2 gives "a.tar (2).gz", and "notes" gives "notes (2)".
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return stem + " (" + std::to_string(n) + ")" + extension;
}

}  // namespace NameRules
}  // namespace ZEVRef
