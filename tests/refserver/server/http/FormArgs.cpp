/*
 * Splits form-encoded text into decoded key and value pairs and looks them up by key. Parse cuts
 * the text at '&' and '=' and passes the pieces through Decode; the pairs stay in arrival order,
 * repeats included. Malformed input, missing keys and bad numbers all surface as ApiError 400.
 */
#include "http/FormArgs.h"

#include "core/ApiError.h"
#include "core/ErrorCodes.h"

namespace ZEVRef {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both hex digits must lie inside the text: "%41" passes and gives 4 * 16 + 1 = 65, 'A',
      // while "%4" is refused.
      const bool complete = i + 2 < text.size();
      const int high = complete ? HexValue(text[i + 1]) : -1;
      const int low = complete ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        throw ApiError(400, ErrorCodes::kInvalidArgument, "malformed percent encoding");
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

FormArgs FormArgs::Parse(const std::string& text) {
  FormArgs args;
  std::string::size_type start = 0;
  // The last item sets start to size + 1, which ends the loop. Empty text makes one pass, whose
  // empty item is skipped.
  while (start <= text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string item = text.substr(start, end - start);
    if (!item.empty()) {
      const auto equals = item.find('=');
      if (equals == std::string::npos) {
        args.items_.emplace_back(Decode(item), std::string());
      } else {
        // Splitting before decoding keeps an encoded "%26" or "%3D" inside its value. Only the
        // first '=' separates, so "a=b=c" gives key "a" and value "b=c".
        args.items_.emplace_back(Decode(item.substr(0, equals)), Decode(item.substr(equals + 1)));
      }
    }
    start = end + 1;
  }
  return args;
}

bool FormArgs::Has(const std::string& key) const { return Get(key).has_value(); }

// For a repeated key the first value is returned; All gives the rest too.
std::optional<std::string> FormArgs::Get(const std::string& key) const {
  for (const auto& item : items_) {
    if (item.first == key) {
      return item.second;
    }
  }
  return std::nullopt;
}

std::string FormArgs::Required(const std::string& key) const {
  const auto value = Get(key);
  if (!value) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "missing argument: " + key);
  }
  return *value;
}

std::vector<std::string> FormArgs::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& item : items_) {
    if (item.first == key) {
      values.push_back(item.second);
    }
  }
  return values;
}

std::uint64_t FormArgs::ToUnsigned(const std::string& text, const std::string& what) {
  if (text.empty() || text.size() > 20 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "not an unsigned number: " + what);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. At value
    // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, but a 6 lowers the limit to
    // ...160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      throw ApiError(400, ErrorCodes::kInvalidArgument, "number out of range: " + what);
    }
    value = value * 10 + digit;
  }
  return value;
}

std::string QueryOf(const std::string& target) {
  const auto question = target.find('?');
  return question == std::string::npos ? std::string() : target.substr(question + 1);
}

}  // namespace ZEVRef
