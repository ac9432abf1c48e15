#pragma once

#include <string>

namespace ZEV {

// Folder locations, database paths and the workspace status. The static
// operations need nothing but the platform and may be called from any thread.
class IConfiguration {
 public:
  enum Status : int {
    StatusNotSet = 0,
    WorkspaceDoesNotExist = 1,
    WorkspaceFoldersEmpty = 2,
    WorkspaceComplete = 3,
    UserFolderWithContentNoDatabases = 4,
    UserFolderEmptyNoAdminFolder = 5,
    FlexibleConfigSomeDatabases = 6,
    DatabasesIncompleteNotRecoverable = 7,
    AdminFolderWithoutUserFolder = 8,
  };

  virtual ~IConfiguration() = default;

  static std::wstring StatusDescription(Status status);
  // 36 upper-case hexadecimal digits in groups 8-4-4-4-12.
  static std::wstring CreateGUID();
  // CreateGUID without dashes, lower case: 32 characters.
  static std::wstring CreateUUID();
  // The log folder, ending in "/"; fixed by the first call.
  static std::wstring GetLogFolderspec();
};

}  // namespace ZEV
