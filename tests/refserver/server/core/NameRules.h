#pragma once

#include <cstddef>
#include <string>

namespace ZEVRef {

// Rules for the names of files and folders. Names are UTF-8 text.
namespace NameRules {

// Throws ApiError 400 for a name the workspace cannot hold: empty, "." or "..", holding "/",
// a NUL or another control character, not valid UTF-8, or longer than `maxLength` characters.
void Check(const std::string& name, std::size_t maxLength, const std::string& what);

// The key under which names clash: the same name without regard to letter case.
std::string ClashKey(const std::string& name);

// The n-th free-name candidate: stem (before the last "."), " (", n, ")" and the extension.
std::string Numbered(const std::string& name, unsigned n);

}  // namespace NameRules
}  // namespace ZEVRef
