#pragma once

#include <string>

namespace ZEVRef {

// Flushes a folder's entries (files created, renamed or removed in it) to disk. Best effort: a
// folder that cannot be opened is left as it is.
void SyncFolder(const std::string& dir);

}  // namespace ZEVRef
