#pragma once

// Path composition and the name rules of the synchronised tree. Pure text
// work on wide strings: nothing here touches the disk, and every function may
// run on any thread.

#include <string>

namespace ZEVFS {

// The folder, one "/" and the name without its leading "/"s; an empty folder
// gives the name alone. An empty name (or one made only of "/") appended to a
// non-empty folder throws LocalFileIOException(EINVAL): the result would name
// the folder itself, and a delete or overwrite of it would hit the wrong item.
std::wstring AppendPath(const std::wstring& folder, const std::wstring& name);
// The base, one "/" and the component without one leading "/". Joins the
// server base URL and an API path.
std::wstring AppendURL(const std::wstring& base, const std::wstring& component);

// The last path component ("c" for /a/b/c, trailing "/"s ignored; "/" for
// the root); empty for an empty path.
std::wstring GetFileName(const std::wstring& path);
// The path without its last component; the empty text when that leaves "/"
// or nothing.
std::wstring GetParentPath(const std::wstring& path);
// The text after the last "." of the file name, without the dot; empty when
// the name has no ".".
std::wstring GetFileExtension(const std::wstring& path);
// "~" and "~/..." become the home folder, "~user/..." that user's home;
// anything else is returned unchanged.
std::wstring ExpandTildeInPath(const std::wstring& path);
// Equal ignoring letter case.
bool SameFileName(const std::wstring& a, const std::wstring& b);

// True when the name holds none of / \ : ? * " < >.
bool IsValidFileName(const std::wstring& name);
// The name with each of / \ : ? * " < > replaced by - - - - + ' ( ).
std::wstring SanitizeFileName(const std::wstring& name);
// False for names starting with "." or "~", names with the extension "lnk"
// (exact case) and "Desktop.ini" in any letter case; true otherwise.
bool IsSyncableFilename(const std::wstring& name);

// Decimal first number directly followed by the decimal second number.
std::wstring DeriveFileVersionID(unsigned long long first, unsigned long long second);

}  // namespace ZEVFS

namespace ZEV {

// Display forms of names, at most maxLength characters (maxLength > 6). A
// name of maxLength characters or more is cut and marked with "...", a file
// name keeping its extension.
std::wstring TruncateFileName(const std::wstring& name, unsigned int maxLength);
std::wstring TruncateFolderName(const std::wstring& name, unsigned int maxLength);

}  // namespace ZEV
