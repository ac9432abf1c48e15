#include "foundation/FolderRemoval.h"

#include "foundation/AppManagerBase.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "platform/trash/FreedesktopTrash.h"

namespace ZEVFS {

void DeleteFolderViaTrash(const std::wstring& path) {
  UnlockDownwards(path);
  const std::wstring homeTrash =
      ZEV::AppManager()->GetConfiguration()->GetWorkspaceTrashFolderspec();
  const std::wstring trashName = GetFileName(path) + L" " + ZEV::IConfiguration::CreateGUID();
  const ZEV::FreedesktopTrash::Result result =
      ZEV::FreedesktopTrash::MoveToTrash(path, trashName, homeTrash);
  if (result.error != 0) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L"NSFileManager failed to delete folder " << path << L" (" << result.message
                                                           << L", error " << result.error << L")");
    ThrowFileIOError(result.error);
  }
  // The move took the whole tree: nothing is removed at the old path, where
  // a folder may already have been created again.
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
               L"Moved folder " << path << L" to the trash as " << result.trashedPath);
}

}  // namespace ZEVFS
