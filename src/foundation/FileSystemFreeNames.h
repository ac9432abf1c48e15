#pragma once

// Free names for items that would otherwise land on an existing one. Another
// process may take a name between the check and its use: callers create or
// move without replacing, and fail cleanly when that happens.

#include <string>

namespace ZEVFS {

// The folder joined with the name when nothing is there. Otherwise, with a
// non-empty tag, "<base> (<tag>)<ext>" once; then "<base> (N)<ext>" for
// N = 1 ... 5000 (of the tagged name when a tag was given), where base and
// ext split the name at its last "." and ext keeps the dot: archive.tar.gz
// gives "archive.tar (1).gz". When all are taken throws ApplicationException
// "could not find a valid filename!".
std::wstring ConstructAvailableFilename(const std::wstring& folder, const std::wstring& name,
                                        const std::wstring& tag);

// The path when nothing is there; else the first free of "<path> N" for
// N = 1 ... 1000, then "<path> J-K" for J, K = 1 ... 1000; empty when every
// one is taken. The number follows the whole path: /L/X.osax gives
// "/L/X.osax 1".
std::wstring MakeSafeFileName(const std::wstring& path);

}  // namespace ZEVFS
