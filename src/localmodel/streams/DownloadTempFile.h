#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "localmodel/streams/LocalFileOutputStream.h"

namespace ZEV {

// Name prefix of download temporary files. The leading "." keeps one that
// lies in a workspace folder out of synchronisation.
inline constexpr const wchar_t* kDownloadTempFilePrefix = L".tarnwick-download-";

// The folder for the temporary file of a download to `destinationPath`:
// `preferredFolder` when it lies on the same file system as the destination's
// folder, so that putting the finished file into place is one rename(2);
// otherwise the destination's folder itself. `preferredFolder` also when the
// destination's folder does not exist or cannot be examined. Any thread.
std::wstring ChooseDownloadTempFolder(const std::wstring& preferredFolder,
                                      const std::wstring& destinationPath);

// A fresh temporary file (mode 0600, created exclusively, no symbolic link
// followed) in the folder ChooseDownloadTempFolder picks, opened for writing.
// When the destination's folder refuses the file, it is made in
// `preferredFolder` after all (committing it is then a crash-safe copy).
// Throws as LocalFileOutputStream::CreateUnique.
boost::shared_ptr<LocalFileOutputStream> CreateDownloadTempFile(
    const std::wstring& preferredFolder, const std::wstring& destinationPath);

}  // namespace ZEV
