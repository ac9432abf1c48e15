/*
 * Compares the device numbers of two folders to decide where a download's temporary file goes,
 * then creates it there. CreateDownloadTempFile takes the folder from ChooseDownloadTempFolder and
 * falls back to the preferred one if access is denied. No state is kept between calls.
 */
#include "localmodel/streams/DownloadTempFile.h"

#include <sys/stat.h>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

bool DeviceOf(const std::wstring& folder, dev_t& device) {
  struct stat info;
  // An embedded U+0000 would cut the C string short and examine another path. stat follows
  // symbolic links, so the device is the target's.
  if (folder.empty() || folder.find(L'\0') != std::wstring::npos ||
      ::stat(WideToUTF8(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  device = info.st_dev;
  return true;
}

}  // namespace

std::wstring ChooseDownloadTempFolder(const std::wstring& preferredFolder,
                                      const std::wstring& destinationPath) {
  const std::wstring destinationFolder = ZEVFS::GetParentPath(destinationPath);
  dev_t preferred = 0;
  dev_t destination = 0;
  // A preferred folder that cannot be examined is returned as well. Devices 5 and 8 give the
  // destination's folder, 5 and 5 the preferred one.
  if (!DeviceOf(preferredFolder, preferred) || !DeviceOf(destinationFolder, destination) ||
      preferred == destination) {
    return preferredFolder;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] The temporary folder "
                   << preferredFolder << L" is on another file system than " << destinationFolder
                   << L"; the download goes to a temporary file there");
  return destinationFolder;
}

boost::shared_ptr<LocalFileOutputStream> CreateDownloadTempFile(
    const std::wstring& preferredFolder, const std::wstring& destinationPath) {
  const std::wstring folder = ChooseDownloadTempFolder(preferredFolder, destinationPath);
  if (folder != preferredFolder) {
    try {
      return LocalFileOutputStream::CreateUnique(folder, kDownloadTempFilePrefix);
    } catch (const LocalFileAccessDeniedException&) {
      // A read-only folder: commit by copy from the preferred folder instead.
    }
  }
  return LocalFileOutputStream::CreateUnique(preferredFolder, kDownloadTempFilePrefix);
}

}  // namespace ZEV
