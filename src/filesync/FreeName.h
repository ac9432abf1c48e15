#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// The engine's rule for a name that is taken: the first "stem (n).ext" (for a
// folder, "name (n)") for which `taken` answers false, n counting from 1.
std::wstring FirstFreeName(const std::wstring& name, bool splitExtension,
                           const std::function<bool(const std::wstring&)>& taken);

// Whether `candidate` is a name that rule gives `name` ("stem (n).ext", n from 1).
bool IsNumberedName(const std::wstring& candidate, const std::wstring& name);

// Whether the server refused a name because its folder already holds it;
// the server compares names without regard to letter case, the disk does not.
bool IsNameTakenOnServer(const ServerException& error);

// Answers `work()`; when the server refuses it for a name its folder holds
// already, answers `retry()`, which gives the item a free name and tries again.
template <class Work, class Retry>
auto WhenNameTaken(Work work, Retry retry) -> decltype(work()) {
  try {
    return work();
  } catch (const ServerException& e) {
    if (!IsNameTakenOnServer(e)) {
      throw;
    }
  }
  return retry();
}

// The server folders a name for the file must be free in: the one that
// matches the file's local folder, and the one the server file is in now when
// that is another (the file is moving).
std::vector<FolderInformation> ServerFoldersForName(const SynchronizedFolder& folder,
                                                    const FileInformation* serverFile);

// The first free name for the local file that neither its folder on disk nor
// any of the server's folders holds (the server's hierarchy judges its names
// as the server does, regardless of letter case). Of a server folder only its
// ID is read.
std::wstring FreeNameOnBothSides(ILocalFileHierarchy& local, IFileHierarchy& server,
                                 const FileInformation& localFile,
                                 const std::vector<FolderInformation>& serverFolders);

}  // namespace ZEV
