#pragma once

#include <string>

namespace ZEV {

// Whether `revision` comes before `than`. The server's revisions (of the workspace and of a
// file's content) are decimal counters that only grow; a text that is not one is never older.
bool IsOlderRevision(const std::wstring& revision, const std::wstring& than);

}  // namespace ZEV
