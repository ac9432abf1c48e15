#pragma once

#include <functional>
#include <string>

#include "localmodel/FileInformation.h"
#include "localmodel/FolderInformation.h"
#include "localmodel/IFileHierarchy.h"
#include "localmodel/ILocalFileHierarchy.h"

namespace ZEV {

// The server's error code for a name its folder already holds, compared
// without regard to letter case: what sends an item to a free name.
constexpr unsigned int kNameTakenErrorCode = 16004;

// The engine's rule for a name that is taken: the first "stem (n).ext" (for a
// folder, "name (n)") for which `taken` answers false, n counting from 1.
std::wstring FirstFreeName(const std::wstring& name, bool splitExtension,
                           const std::function<bool(const std::wstring&)>& taken);

// The first free name for the local file that neither its folder on disk nor
// the server's folder holds; names on the server clash regardless of letter
// case.
std::wstring FreeNameOnBothSides(ILocalFileHierarchy& local, IFileHierarchy& server,
                                 const FileInformation& localFile,
                                 const FolderInformation& serverFolder);

}  // namespace ZEV
