/*
 * Converts notification texts between their small markup, plain text and simple HTML. Split does
 * the parsing: it cuts at the span tags and turns entities back within each piece, and PlainText
 * and BoldHtml only join its segments. Segment text is therefore unescaped, and output meant for
 * HTML has to escape it again.
 */
#include "agent/notify/NotificationMarkup.h"

namespace ZEV {
namespace {

// Matched character for character, so it has to equal the opening tag that the message texts are
// built with.
const std::wstring kOpen = L"<b class=\"highlighted\">";
const std::wstring kClose = L"</b>";

// Searching resumes after the inserted text, so a replacement is not itself replaced. The pattern
// must not be empty, or the loop would not end.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (std::wstring::size_type at = text.find(from); at != std::wstring::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::wstring NotificationMarkup::Escape(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  for (const wchar_t c : text) {
    switch (c) {
      case L'&':
        escaped += L"&amp;";
        break;
      case L'<':
        escaped += L"&lt;";
        break;
      case L'>':
        escaped += L"&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::wstring NotificationMarkup::Unescape(const std::wstring& text) {
  std::wstring plain = text;
  ReplaceAll(plain, L"&lt;", L"<");
  ReplaceAll(plain, L"&gt;", L">");
  // Last, so that "&amp;lt;" comes back as "&lt;" and not as "<".
  ReplaceAll(plain, L"&amp;", L"&");
  return plain;
}

std::vector<NotificationMarkup::Segment> NotificationMarkup::Split(const std::wstring& text) {
  std::vector<Segment> segments;
  auto add = [&segments](std::wstring raw, bool bold) {
    // A closing tag outside a span is markup too, never text.
    ReplaceAll(raw, kClose, L"");
    if (!raw.empty()) {
      // Entities are turned back only after tags are found and removed, so a name that contains
      // tag-like characters stays text.
      segments.push_back(Segment{Unescape(raw), bold});
    }
  };
  std::wstring::size_type position = 0;
  while (position < text.size()) {
    const std::wstring::size_type open = text.find(kOpen, position);
    if (open == std::wstring::npos) {
      break;
    }
    add(text.substr(position, open - position), false);
    const std::wstring::size_type start = open + kOpen.size();
    const std::wstring::size_type close = text.find(kClose, start);
    if (close == std::wstring::npos) {
      add(text.substr(start), true);
      return segments;
    }
    add(text.substr(start, close - start), true);
    position = close + kClose.size();
  }
  // Takes what follows the last span, or the whole text when there is none. An empty rest adds no
  // segment.
  add(position < text.size() ? text.substr(position) : std::wstring(), false);
  return segments;
}

std::wstring NotificationMarkup::PlainText(const std::wstring& text) {
  std::wstring plain;
  for (const Segment& segment : Split(text)) {
    plain += segment.text;
  }
  return plain;
}

std::wstring NotificationMarkup::BoldHtml(const std::wstring& text) {
  std::wstring html;
  for (const Segment& segment : Split(text)) {
    // The pieces are escaped one by one, which leaves the bold tags as the only markup in the
    // result.
    html += segment.bold ? L"<b>" + Escape(segment.text) + L"</b>" : Escape(segment.text);
  }
  return html;
}

}  // namespace ZEV
