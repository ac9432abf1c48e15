#pragma once

// Record builders for the database tests.

#include <cstdint>
#include <string>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"

namespace ZEVTest {

inline ZEV::FolderInformation MakeFolder(const std::wstring& id, const std::wstring& parent,
                                         const std::wstring& name) {
  ZEV::FolderInformation folder;
  folder.SetFolderID(id);
  folder.SetParentFolderID(parent);
  folder.SetFolderName(name);
  folder.SetFolderVersionID(L"v-" + id);
  return folder;
}

inline ZEV::FileInformation MakeFile(const std::wstring& id, const std::wstring& folder,
                                     const std::wstring& name, std::uint64_t size = 42) {
  ZEV::FileInformation file;
  file.SetFileID(id);
  file.SetFolderID(folder);
  file.SetFileName(name);
  file.SetFileSize(size);
  file.SetContentVersion(L"cv-" + id);
  file.SetCreationTime(1700000000);
  file.SetLastModified(1700000100);
  return file;
}

// Names that text-built SQL would have mangled or that stress the UTF-8
// boundary: quotes, LIKE wildcards, backslashes, non-ASCII letters, a
// character outside the Basic Multilingual Plane.
inline const wchar_t* const kAwkwardNames[] = {
    L"it's",
    L"''",
    L"'; DROP TABLE Folders; --",
    L"100% done",
    L"under_score",
    L"back\\slash",
    L"double \"quoted\"",
    L"na\u00efve caf\u00e9",
    L"\u65e5\u672c\u8a9e",
    L"\U0001F600 smile",
    L"tab\there",
    L" leading and trailing ",
};

}  // namespace ZEVTest
