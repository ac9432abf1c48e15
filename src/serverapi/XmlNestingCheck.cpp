#include "serverapi/XmlNestingCheck.h"

#include <cwchar>

namespace ZEV {

namespace {

// The reader's character classes; characters beyond ASCII count as letters there.
bool IsXmlBlank(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t'; }

bool IsElementNameChar(wchar_t c) {
  return c != 0 && !IsXmlBlank(c) && c != L'/' && c != L'>' && c != L'?';
}

bool IsAttributeNameChar(wchar_t c) {
  return IsElementNameChar(c) && c != L'<' && c != L'=' && c != L'!';
}

class Scanner {
 public:
  explicit Scanner(const std::wstring& text) : text_(text) {}

  bool IsWithin(std::size_t maxDepth) {
    std::size_t depth = 0;
    while ((at_ = text_.find(L'<', at_)) != std::wstring::npos) {
      if (Follows(L"</")) {
        depth = depth > 0 ? depth - 1 : 0;
        SkipPast(L">");
      } else if (Follows(L"<?")) {
        at_ += 2;  // "<?>" does not end itself
        SkipPast(L"?>");
      } else if (Follows(L"<!--")) {
        at_ += 4;
        SkipPast(L"-->");
      } else if (Follows(L"<![CDATA[")) {
        at_ += 9;
        SkipPast(L"]]>");
      } else if (Follows(L"<!DOCTYPE") && at_ + 9 < text_.size() && IsXmlBlank(text_[at_ + 9])) {
        SkipDoctype();
      } else if (Follows(L"<!")) {
        SkipPast(L">");
      } else {
        const Tag tag = ReadStartTag();
        // An empty element is a level too: the reader and the tree recurse into it.
        if (tag != Tag::kRefused && depth + 1 > maxDepth) {
          return false;
        }
        if (tag == Tag::kOpen) {
          ++depth;
        }
      }
    }
    return true;
  }

 private:
  bool Follows(const wchar_t* prefix) const {
    return text_.compare(at_, std::wcslen(prefix), prefix) == 0;
  }

  wchar_t Current() const { return at_ < text_.size() ? text_[at_] : L'\0'; }

  void SkipPast(const wchar_t* end) {
    const std::size_t found = text_.find(end, at_);
    at_ = found == std::wstring::npos ? text_.size() : found + std::wcslen(end);
  }

  void SkipBlanks() {
    while (IsXmlBlank(Current())) {
      ++at_;
    }
  }

  // To the ">" that ends the DOCTYPE, past any bracketed internal subset.
  void SkipDoctype() {
    at_ += 10;
    int brackets = 0;
    for (; at_ < text_.size(); ++at_) {
      const wchar_t c = text_[at_];
      if (c == L'[') {
        ++brackets;
      } else if (c == L']' && brackets > 0) {
        --brackets;
      } else if (c == L'>' && brackets == 0) {
        ++at_;
        return;
      }
    }
  }

  enum class Tag { kOpen, kEmpty, kRefused };

  // The start tag at "<": one that opens an element with content, an empty element ("/>"),
  // or one the reader would refuse. Leaves the scan after the tag.
  Tag ReadStartTag() {
    ++at_;
    const std::size_t name = at_;
    while (IsElementNameChar(Current())) {
      ++at_;
    }
    if (at_ == name) {
      return Tag::kRefused;
    }
    SkipBlanks();
    while (IsAttributeNameChar(Current())) {
      ++at_;
      while (IsAttributeNameChar(Current())) {
        ++at_;
      }
      SkipBlanks();
      if (Current() != L'=') {
        return Tag::kRefused;
      }
      ++at_;
      SkipBlanks();
      const wchar_t quote = Current();
      if (quote != L'"' && quote != L'\'') {
        return Tag::kRefused;
      }
      const std::size_t close = text_.find(quote, at_ + 1);
      if (close == std::wstring::npos) {
        at_ = text_.size();
        return Tag::kRefused;
      }
      at_ = close + 1;
      SkipBlanks();
    }
    if (Current() == L'>') {
      ++at_;
      return Tag::kOpen;
    }
    if (Current() == L'/' && at_ + 1 < text_.size() && text_[at_ + 1] == L'>') {
      at_ += 2;
      return Tag::kEmpty;
    }
    return Tag::kRefused;
  }

  const std::wstring& text_;
  std::size_t at_ = 0;
};

}  // namespace

bool XmlNestingCheck::IsWithin(const std::wstring& xml, std::size_t maxDepth) {
  return Scanner(xml).IsWithin(maxDepth);
}

}  // namespace ZEV
