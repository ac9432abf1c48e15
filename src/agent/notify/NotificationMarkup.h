#pragma once

#include <string>
#include <vector>

namespace ZEV {

// The small markup of notification texts: bold spans written <b class="highlighted">...</b>,
// and "&", "<", ">" of names written as entities.
class NotificationMarkup {
 public:
  struct Segment {
    std::wstring text;  // entities turned back
    bool bold = false;
  };

  static std::wstring Escape(const std::wstring& text);
  static std::wstring Unescape(const std::wstring& text);

  // The text cut at its span tags, in order. A span without its closing tag runs to the end.
  static std::vector<Segment> Split(const std::wstring& text);
  // What a reader sees: no tags, no entities.
  static std::wstring PlainText(const std::wstring& text);
  // HTML for a rich-text label or a notification server that reads markup: <b> spans, the
  // rest escaped.
  static std::wstring BoldHtml(const std::wstring& text);
};

}  // namespace ZEV
