#include "foundation/Redact.h"

#include <cstddef>
#include <cstring>

namespace ZEVLOG {

namespace {

// Folded forms: lower case, without "_" and "-".
constexpr const char* kSecretNames[] = {
    "password",    "passwd",        "pwd",
    "token",       "authtoken",     "authenticationtoken",
    "accesstoken", "refreshtoken",  "idtoken",
    "ssotoken",    "assertion",     "samlresponse",
    "samldata",    "samlcert",      "certificate",
    "accessid",    "secret",        "clientsecret",
    "xauthtoken",  "authorization", "proxyauthorization",
    "cookie",      "setcookie",
};
constexpr const char* kQueryOnlyName = "key";
// Longer than every folded name: a longer run cannot be one.
constexpr std::size_t kFoldLimit = 24;

enum class NameKind { kPlain, kSecret, kQueryOnly };

template <typename Char>
bool IsAlnum(Char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <typename Char>
bool IsNameChar(Char c) {
  return IsAlnum(c) || c == '_' || c == '-';
}

template <typename Char>
bool IsXmlNameChar(Char c) {
  return IsNameChar(c) || c == '.' || c == ':';
}

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t';
}

template <typename Char>
bool IsSpace(Char c) {
  return IsBlank(c) || c == '\r' || c == '\n';
}

template <typename Char>
Char Lower(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
NameKind Classify(const Char* begin, const Char* end) {
  char folded[kFoldLimit + 1];
  std::size_t length = 0;
  for (const Char* p = begin; p != end; ++p) {
    if (*p == '_' || *p == '-') {
      continue;
    }
    if (length == kFoldLimit) {
      return NameKind::kPlain;
    }
    folded[length++] = static_cast<char>(Lower(*p));
  }
  folded[length] = '\0';
  for (const char* name : kSecretNames) {
    if (std::strcmp(folded, name) == 0) {
      return NameKind::kSecret;
    }
  }
  return std::strcmp(folded, kQueryOnlyName) == 0 ? NameKind::kQueryOnly : NameKind::kPlain;
}

// One pass over the text. Every rule looks ahead only as far as the part of
// the text it then consumes (or a bounded distance that the main loop walks
// once more), so no character is examined more than a fixed number of times.
template <typename Char>
class Redactor {
 public:
  using String = std::basic_string<Char>;

  explicit Redactor(const String& text) : mText(text), mEnd(text.size()) {}

  String Run() {
    while (mAt < mEnd) {
      if (UserInformation() || XmlElement() || NamedValue()) {
        continue;
      }
      mOut += mText[mAt++];
    }
    return std::move(mOut);
  }

 private:
  Char At(std::size_t i) const { return i < mEnd ? mText[i] : Char(0); }

  void Copy(std::size_t from, std::size_t to) { mOut.append(mText, from, to - from); }

  void AppendMask() {
    for (const char* m = kRedactedMask; *m != '\0'; ++m) {
      mOut += static_cast<Char>(*m);
    }
  }

  std::size_t SkipBlanks(std::size_t i) const {
    while (i < mEnd && IsBlank(mText[i])) {
      ++i;
    }
    return i;
  }

  // scheme://user:password@host: everything before the last "@" of the
  // authority goes.
  bool UserInformation() {
    if (mText[mAt] != ':' || At(mAt + 1) != '/' || At(mAt + 2) != '/') {
      return false;
    }
    const std::size_t start = mAt + 3;
    std::size_t at = start;
    std::size_t lastAt = 0;
    for (; at < mEnd; ++at) {
      const Char c = mText[at];
      if (c == '/' || c == '?' || c == '#' || c == '<' || c == '>' || c == '"' || c == '\'' ||
          IsSpace(c)) {
        break;
      }
      if (c == '@') {
        lastAt = at;
      }
    }
    if (lastAt <= start) {
      return false;
    }
    Copy(mAt, start);
    AppendMask();
    mAt = lastAt;
    return true;
  }

  // <name attributes>content</name> with a secret (local) name.
  bool XmlElement() {
    if (mText[mAt] != '<') {
      return false;
    }
    const std::size_t nameBegin = mAt + 1;
    std::size_t nameEnd = nameBegin;
    std::size_t localBegin = nameBegin;
    while (nameEnd < mEnd && IsXmlNameChar(mText[nameEnd])) {
      if (mText[nameEnd] == ':') {
        localBegin = nameEnd + 1;
      }
      ++nameEnd;
    }
    if (localBegin >= nameEnd || !IsAlnum(mText[nameBegin]) ||
        Classify(mText.data() + localBegin, mText.data() + nameEnd) != NameKind::kSecret) {
      return false;
    }
    std::size_t tagEnd = nameEnd;
    while (tagEnd < mEnd && mText[tagEnd] != '>') {
      ++tagEnd;
    }
    if (tagEnd == mEnd) {
      // The start tag itself is cut off: its attributes may hold the value.
      Copy(mAt, nameEnd);
      AppendMask();
      mAt = mEnd;
      return true;
    }
    if (mText[tagEnd - 1] == '/') {
      Copy(mAt, tagEnd + 1);
      mAt = tagEnd + 1;
      return true;
    }
    Copy(mAt, tagEnd + 1);
    AppendMask();
    mAt = FindEndTag(tagEnd + 1, nameBegin, nameEnd);
    return true;
  }

  // The position of "</name" after from, or the end of the text when the
  // element is not closed. Each "<" is looked at once and compared no further
  // than the next "<", so the search is linear in the distance covered.
  std::size_t FindEndTag(std::size_t from, std::size_t nameBegin, std::size_t nameEnd) const {
    const std::size_t length = nameEnd - nameBegin;
    for (std::size_t i = from; i < mEnd; ++i) {
      if (mText[i] != '<' || At(i + 1) != '/') {
        continue;
      }
      std::size_t k = 0;
      while (k < length && Lower(At(i + 2 + k)) == Lower(mText[nameBegin + k])) {
        ++k;
      }
      const Char after = At(i + 2 + length);
      if (k == length && (after == '>' || after == Char(0) || IsSpace(after))) {
        return i;
      }
    }
    return mEnd;
  }

  // A run of name characters: secret names followed by ":" or "=", or quoted
  // as a JSON member name, take their value with them.
  bool NamedValue() {
    if (!IsNameChar(mText[mAt]) || (mAt > 0 && IsNameChar(mText[mAt - 1]))) {
      return false;
    }
    std::size_t end = mAt;
    while (end < mEnd && IsNameChar(mText[end])) {
      ++end;
    }
    const NameKind kind = Classify(mText.data() + mAt, mText.data() + end);
    const bool masked =
        (kind == NameKind::kSecret && (JsonMember(end) || Header(end) || Parameter(end))) ||
        (kind == NameKind::kQueryOnly && Parameter(end));
    if (!masked) {
      Copy(mAt, end);
      mAt = end;
    }
    return true;
  }

  // "name": value, also as \"name\":\"value\" inside an escaped JSON text
  // and with single quotes, as printed dictionaries have them.
  bool JsonMember(std::size_t nameEnd) {
    const Char quote = mAt > 0 ? mText[mAt - 1] : Char(0);
    if (quote != '"' && quote != '\'') {
      return false;
    }
    const bool escaped = quote == '"' && mAt >= 2 && mText[mAt - 2] == '\\';
    std::size_t i = nameEnd;
    if (escaped) {
      if (At(i) != '\\' || At(i + 1) != '"') {
        return false;
      }
      i += 2;
    } else {
      if (At(i) != quote) {
        return false;
      }
      ++i;
    }
    i = SkipSpaces(i);
    if (At(i) != ':') {
      return false;
    }
    i = SkipSpaces(i + 1);
    Copy(mAt, i);
    mAt = i;
    JsonValue(escaped);
    return true;
  }

  std::size_t SkipSpaces(std::size_t i) const {
    while (i < mEnd && IsSpace(mText[i])) {
      ++i;
    }
    return i;
  }

  // Masks the JSON value at mAt.
  void JsonValue(bool escaped) {
    if (mAt == mEnd) {
      return;
    }
    const Char c = mText[mAt];
    if (escaped && c == '\\' && At(mAt + 1) == '"') {
      EscapedJsonString();
    } else if (c == '"' || c == '\'') {
      QuotedString(c);
    } else if (c == '{' || c == '[') {
      AppendMask();
      mAt = EndOfJsonContainer(mAt);
    } else {
      std::size_t i = mAt;
      while (i < mEnd && mText[i] != ',' && mText[i] != '}' && mText[i] != ']' && mText[i] != '"' &&
             mText[i] != '\'' && mText[i] != '\\' && !IsSpace(mText[i])) {
        ++i;
      }
      if (i > mAt) {
        AppendMask();
        mAt = i;
      }
    }
  }

  void QuotedString(Char quote) {
    std::size_t i = mAt + 1;
    while (i < mEnd && mText[i] != quote) {
      i += mText[i] == '\\' ? 2 : 1;
    }
    mOut += quote;
    AppendMask();
    if (i < mEnd) {
      mOut += quote;
      mAt = i + 1;
    } else {
      mAt = mEnd;
    }
  }

  // A string of a JSON text that is itself inside a JSON string: its quotes
  // are \" and its own escapes doubled (\\\" is a quote within the value).
  void EscapedJsonString() {
    std::size_t i = mAt + 2;
    bool innerEscape = false;
    while (i < mEnd) {
      Char decoded = mText[i];
      std::size_t next = i + 1;
      if (decoded == '\\' && next < mEnd) {
        decoded = mText[next];
        ++next;
      }
      if (innerEscape) {
        innerEscape = false;
      } else if (decoded == '\\') {
        innerEscape = true;
      } else if (decoded == '"') {
        Copy(mAt, mAt + 2);
        AppendMask();
        Copy(i, next);
        mAt = next;
        return;
      }
      i = next;
    }
    Copy(mAt, mAt + 2);
    AppendMask();
    mAt = mEnd;
  }

  // Past the bracket that closes the one at open, or the end of the text.
  std::size_t EndOfJsonContainer(std::size_t open) const {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = open; i < mEnd; ++i) {
      const Char c = mText[i];
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return mEnd;
  }

  // name: value, to the end of the line and through folded continuations.
  bool Header(std::size_t nameEnd) {
    const Char before = mAt > 0 ? mText[mAt - 1] : Char(0);
    if (before == '<' || (before == '/' && mAt >= 2 && mText[mAt - 2] == '<')) {
      return false;
    }
    std::size_t i = SkipBlanks(nameEnd);
    // "Token::Get" is a scope, not a header.
    if (At(i) != ':' || At(i + 1) == ':') {
      return false;
    }
    i = SkipBlanks(i + 1);
    Copy(mAt, i);
    AppendMask();
    mAt = EndOfHeaderValue(i);
    return true;
  }

  std::size_t EndOfHeaderValue(std::size_t i) const {
    for (;;) {
      while (i < mEnd && mText[i] != '\r' && mText[i] != '\n') {
        ++i;
      }
      std::size_t next = i;
      if (At(next) == '\r') {
        ++next;
      }
      if (At(next) == '\n') {
        ++next;
      }
      if (next == i || next >= mEnd || !IsBlank(mText[next])) {
        return i;
      }
      i = next;
    }
  }

  // name=value of a query or form: to "&", "#" or the line end; a quoted
  // value to its closing quote.
  bool Parameter(std::size_t nameEnd) {
    std::size_t i = SkipBlanks(nameEnd);
    if (At(i) != '=' || At(i + 1) == '=') {
      return false;
    }
    ++i;
    Copy(mAt, i);
    const Char quote = At(i);
    if (quote == '"' || quote == '\'') {
      std::size_t close = i + 1;
      while (close < mEnd && mText[close] != quote && mText[close] != '\r' &&
             mText[close] != '\n') {
        ++close;
      }
      mOut += quote;
      AppendMask();
      if (At(close) == quote) {
        mOut += quote;
        mAt = close + 1;
      } else {
        mAt = close;
      }
      return true;
    }
    while (i < mEnd && mText[i] != '&' && mText[i] != '#' && mText[i] != '\r' && mText[i] != '\n') {
      ++i;
    }
    AppendMask();
    mAt = i;
    return true;
  }

  const String& mText;
  const std::size_t mEnd;
  std::size_t mAt = 0;
  String mOut;
};

template <typename Char>
std::basic_string<Char> RedactText(const std::basic_string<Char>& text) noexcept {
  try {
    return Redactor<Char>(text).Run();
  } catch (...) {
    // Only allocation can fail; the mask fits the string's own buffer.
    std::basic_string<Char> mask;
    for (const char* m = kRedactedMask; *m != '\0'; ++m) {
      mask += static_cast<Char>(*m);
    }
    return mask;
  }
}

}  // namespace

std::wstring Redact(const std::wstring& text) noexcept { return RedactText(text); }

std::string Redact(const std::string& text) noexcept { return RedactText(text); }

}  // namespace ZEVLOG
