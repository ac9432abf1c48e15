#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

// Where things live on disk and whether the local workspace is usable.
// Configuration objects hold no state: every factory call makes a new one
// that reads the disk when asked. All operations may be called from any
// thread.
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

  virtual Status GetWorkspaceDetailedStatus() = 0;
  // With foldersOnly, true when the administration and user folders both
  // exist as folders; without it, the key databases must exist as well.
  virtual bool IsValidConfiguration(bool foldersOnly) = 0;
  virtual std::wstring GetApplicationUpdatesFolderspec() = 0;
  virtual std::wstring GetWorkspaceAdminFolderspec() = 0;
  virtual std::wstring GetWorkspaceUserFolderspec() = 0;
  // Created (private to the user) when missing.
  virtual std::wstring GetWorkspaceTempFolderspec() = 0;
  virtual std::wstring GetWorkspaceTrashFolderspec() = 0;
  virtual std::wstring GetLWVDatabasePath() = 0;
  virtual std::wstring GetParticipantDatabaseFilespec() = 0;
  virtual std::wstring GetServerHierarchyDatabaseFilespec() = 0;
  virtual std::wstring GetWorkspaceFileJobDatabaseFilespec() = 0;
  virtual std::wstring GetWorkspaceSynchronizationIDDatabaseFilespec() = 0;
  virtual std::wstring GetWorkspaceSynchronizationDatabaseFilespec() = 0;
  virtual std::wstring GetWorkspacePhoneHomeDatabaseFilespec() = 0;

  // Factory(quiet): not cached, so each call tests the folders on disk.
  static boost::shared_ptr<IConfiguration> Instance(bool quiet);
  // A validated configuration; throws ConfigurationException ("existing
  // workpace not valid", status 0) while either workspace folder is missing.
  static boost::shared_ptr<IConfiguration> Factory(bool quiet);
  // The current folder generation when its administration folder exists,
  // else the former one. Not validated; never throws for missing folders.
  static boost::shared_ptr<IConfiguration> RawFactory();
  static Status SafeGetWorkspaceStatus();
  // 1-3 yes, 4-6 as the "FlexibleConfig" preference says, 7-8 no; any other
  // value is logged as unrecognised and refused.
  static bool IsAcceptableWorkspaceStatus(Status status);
  static void LogPlatformInformation();

  static std::wstring StatusDescription(Status status);
  // 36 upper-case hexadecimal digits in groups 8-4-4-4-12.
  static std::wstring CreateGUID();
  // CreateGUID without dashes, lower case: 32 characters.
  static std::wstring CreateUUID();
  // The log folder, ending in "/"; fixed by the first call.
  static std::wstring GetLogFolderspec();

  static std::wstring SynchronizationDatabaseFilename();
  static std::wstring LWVDatabaseFilename();
  static std::wstring ServerHierarchyDatabaseFilename();
  static std::wstring SynchronizationIDDatabaseFilename();
  static std::wstring ParticipantDatabaseFilename();
  static std::wstring FileJobDatabaseFilename();
  static std::wstring PhoneHomeDatabaseFilename();
};

}  // namespace ZEV
