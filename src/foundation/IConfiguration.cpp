#include "foundation/IConfiguration.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"

namespace ZEV {

bool IConfiguration::IsAcceptableWorkspaceStatus(Status status) {
  switch (status) {
    case WorkspaceDoesNotExist:
    case WorkspaceFoldersEmpty:
    case WorkspaceComplete:
      return true;
    case UserFolderWithContentNoDatabases:
    case UserFolderEmptyNoAdminFolder:
    case FlexibleConfigSomeDatabases:
      return IPreferences::Instance()->GetBoolSetting(WS::kFlexibleConfig,
                                                      WS::kFlexibleConfigDefault);
    case DatabasesIncompleteNotRecoverable:
    case AdminFolderWithoutUserFolder:
      return false;
    case StatusNotSet:
      break;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
               L"Unrecognized IConfiguration Status " << static_cast<int>(status));
  return false;
}

std::wstring IConfiguration::SynchronizationDatabaseFilename() { return L"sync.db"; }

std::wstring IConfiguration::LWVDatabaseFilename() { return L"lwv.db"; }

std::wstring IConfiguration::ServerHierarchyDatabaseFilename() { return L"server.db"; }

std::wstring IConfiguration::SynchronizationIDDatabaseFilename() { return L"syncid.db"; }

std::wstring IConfiguration::ParticipantDatabaseFilename() { return L"participants.db"; }

std::wstring IConfiguration::FileJobDatabaseFilename() { return L"filexferjob.db"; }

std::wstring IConfiguration::PhoneHomeDatabaseFilename() { return L"stats.db"; }

std::wstring IConfiguration::StatusDescription(Status status) {
  switch (status) {
    case StatusNotSet:
      return L"Status has not been set";
    case WorkspaceDoesNotExist:
      return L"The workspace does not exist";
    case WorkspaceFoldersEmpty:
      return L"The workspace folders exist but are empty";
    case WorkspaceComplete:
      return L"The workspace exists and is complete";
    case UserFolderWithContentNoDatabases:
      return L"The workspace user folder exists and has content, but the key database files do "
             L"not exist";
    case UserFolderEmptyNoAdminFolder:
      return L"The workspace user folder exists but is empty and the admin folder does not exist";
    case FlexibleConfigSomeDatabases:
      return L"User and admin folders exist, some of the DB files exist (meets flexible config "
             L"rules)";
    case DatabasesIncompleteNotRecoverable:
      return L"The workspace exists but the DB files are incomplete and not recoverable";
    case AdminFolderWithoutUserFolder:
      return L"The workspace admin folder exists, but the user folder does not exist";
  }
  return L"Unknown error";
}

std::wstring IConfiguration::CreateGUID() {
  // A generator is not safe to share between threads; each thread keeps its own.
  thread_local boost::uuids::random_generator generator;
  const std::string text = boost::uuids::to_string(generator());
  std::wstring guid;
  guid.reserve(text.size());
  for (char c : text) {
    guid.push_back(static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c))));
  }
  return guid;
}

std::wstring IConfiguration::CreateUUID() {
  std::wstring uuid;
  for (wchar_t c : CreateGUID()) {
    if (c == L'-') {
      continue;
    }
    uuid.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
  }
  return uuid;
}

}  // namespace ZEV
