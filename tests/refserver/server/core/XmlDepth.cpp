/*
 * Steps from one "<" to the next with a depth counter, building no tree.
 */
#include "core/XmlDepth.h"

namespace ZEVRef {
namespace XmlDepth {
namespace {

// The position after `end` from `from`, or the end of the text.
std::size_t After(const std::string& xml, std::size_t from, const char* end) {
  const std::size_t at = xml.find(end, from);
  return at == std::string::npos ? xml.size() : at + std::char_traits<char>::length(end);
}

}  // namespace

bool Within(const std::string& xml, int maxDepth) {
  int depth = 0;
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string::npos) {
    // The longer openings are tested before "<!", which they also begin with; otherwise a ">"
    // inside a comment or CDATA section would end the skip too early.
    if (xml.compare(i, 4, "<!--") == 0) {
      i = After(xml, i, "-->");
    } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
      i = After(xml, i, "]]>");
    } else if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
      i = After(xml, i, ">");
    } else if (xml.compare(i, 2, "</") == 0) {
      --depth;
      i = After(xml, i, ">");
    } else {
      const std::size_t close = xml.find('>', i);
      const bool empty = close != std::string::npos && close > i && xml[close - 1] == '/';
      // With maxDepth 2, "<a><b><c>" reaches depth 3 at the third tag and fails there. "<b/>"
      // leaves the depth as it is.
      if (!empty && ++depth > maxDepth) {
        return false;
      }
      i = close == std::string::npos ? xml.size() : close + 1;
    }
  }
  return true;
}

}  // namespace XmlDepth
}  // namespace ZEVRef
