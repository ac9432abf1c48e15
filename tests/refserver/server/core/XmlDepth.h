#pragma once

#include <string>

namespace ZEVRef {

// A cheap look at an XML text before it reaches a recursive parser.
namespace XmlDepth {

// False when elements nest deeper than `maxDepth` anywhere in the text. Comments, CDATA sections,
// processing instructions and declarations do not count; the text need not be well-formed (the
// parser judges that afterwards).
bool Within(const std::string& xml, int maxDepth);

}  // namespace XmlDepth
}  // namespace ZEVRef
