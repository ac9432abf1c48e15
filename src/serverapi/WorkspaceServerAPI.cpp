/*
 * Reads the workspace tree from the server: each read builds a call through the session's call
 * manager, runs it on the calling thread and turns the answer's property tree into records.
 * Sending stays outside RunGuarded, so request failures reach the caller unaltered, while parsing
 * runs inside it and has its exceptions sorted there. The root comes from a "workspace" element
 * whose figures go to the session on the way; other folders come from a "folder" element and leave
 * the session's information alone.
 */
#include "serverapi/WorkspaceServerAPI.h"

#include <boost/make_shared.hpp>

#include "foundation/AppManagerBase.h"
#include "foundation/DecimalText.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/ExceptionGeneratorTests.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkspaceInformation.h"
#include "serverapi/IServerCall.h"
#include "serverapi/IWorkspaceSession.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

namespace {

// Used when the answer's syncInterval is missing, is not a decimal number or exceeds the maximum
// below.
constexpr unsigned long long kDefaultSyncIntervalSeconds = 120;
// Larger intervals would overflow the milliseconds.
constexpr unsigned long long kMaxSyncIntervalSeconds = 365ULL * 24 * 3600;

// Returns the text itself, not the parsed number, because the record's setters are given text. A
// missing element already throws in get; RunGuarded turns either exception into
// UnexpectedServerResponseException.
std::wstring RequiredDecimal(const WorkspaceServerAPI::Tree& workspace, const wchar_t* key) {
  const std::wstring text = workspace.get<std::wstring>(key);
  unsigned long long value = 0;
  if (!ParseDecimalUInt64(text, value)) {
    throw boost::property_tree::ptree_bad_data("element is not a decimal number", text);
  }
  return text;
}

}  // namespace

WorkspaceServerAPI::WorkspaceServerAPI(boost::shared_ptr<IWorkspaceSession> session)
    : OwningSession(std::move(session)) {}

// A null `id` selects the overloads that append the path without formatting it, so a path with a
// placeholder needs an id and one without must not get one. The id is URL-encoded in the method
// string but stays as it is in the API path string.
boost::shared_ptr<IServerCall> WorkspaceServerAPI::CreateCall(ServerCallManager::Verb verb,
                                                              const wchar_t* path,
                                                              const std::wstring* id,
                                                              boost::shared_ptr<Tree> arguments) {
  // The local shared pointer keeps the manager alive until the call is created, even if the
  // session lets go of it meanwhile.
  const boost::shared_ptr<ServerCallManager> manager = OwningSession->GetCallManager();
  if (!manager) {
    throw ApplicationException("No call manager: the session has ended");
  }
  const wchar_t* verbText = ServerCallManager::VERB_STRINGS[verb];
  return manager->CreateCall(
      ServerCallManager::kWorkspaceAPI, verb,
      id ? ZOAPI::GetMethodString(path, *id) : ZOAPI::GetMethodString(path),
      id ? ZOAPI::GetAPIPathString(verbText, path, *id) : ZOAPI::GetAPIPathString(verbText, path),
      std::move(arguments), boost::shared_ptr<IServerCallback>());
}

boost::shared_ptr<WorkspaceServerAPI::Tree> WorkspaceServerAPI::Execute(
    const boost::shared_ptr<IServerCall>& call) {
  boost::shared_ptr<Tree> answer = call->ExecuteSynchronousCall();
  // With an empty tree the first get_child fails inside RunGuarded as an unreadable answer, so
  // callers can dereference the result without a null check.
  return answer ? answer : boost::make_shared<Tree>();
}

void WorkspaceServerAPI::RunGuarded(const wchar_t* prefix, const std::function<void()>& read) {
  try {
    read();
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI, prefix << UTF8ToWide(e.what()));
    // A bare throw passes on the original object, so a derived exception type survives for the
    // caller.
    throw;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 XML_PARSE_ERROR << L" - " << UTF8ToWide(e.what()));
    throw UnexpectedServerResponseException();
  }
}

// Fills a complete record before the session sees it: a missing revision, ID, quota or usage
// throws first and leaves the session as it was. Only the sync interval may be absent.
std::wstring WorkspaceServerAPI::TakeWorkspaceInformation(const Tree& workspace) {
  const std::wstring revision = workspace.get<std::wstring>(L"<xmlattr>.revision");
  WorkspaceInformation info;
  info.SetRevision(revision);
  info.SetWorkspaceID(workspace.get<std::wstring>(L"<xmlattr>.id"));
  // Checked here rather than left to the session: a bad figure must fail the read before
  // anything reaches the session.
  info.SetStorageQuota(RequiredDecimal(workspace, L"storageQuota"));
  info.SetCurrentUsage(RequiredDecimal(workspace, L"currentUsage"));
  unsigned long long seconds = kDefaultSyncIntervalSeconds;
  const boost::optional<std::wstring> interval =
      workspace.get_optional<std::wstring>(L"syncInterval");
  // The parse writes into `seconds`, so the default has to be assigned again on rejection:
  // 40000000 parses but exceeds the limit of 31536000, and 120 is used instead.
  if (!interval || !ParseDecimalUInt64(*interval, seconds) || seconds > kMaxSyncIntervalSeconds) {
    seconds = kDefaultSyncIntervalSeconds;
  }
  info.SetSyncInterval(static_cast<unsigned long>(seconds * 1000));
  OwningSession->SetWorkspaceInfo(info);
  return revision;
}

// The root's name comes from the configured local workspace folder, not from the answer, and the
// workspace revision serves as its version ID.
FolderInformation WorkspaceServerAPI::RootFolder(const std::wstring& revision) {
  FolderInformation root;
  root.SetFolderID(WORKSPACES_ROOT_FOLDER_ID);
  root.SetFolderName(
      ZEVFS::GetFileName(AppManager()->GetConfiguration()->GetWorkspaceUserFolderspec()));
  root.SetFolderVersionID(revision);
  return root;
}

boost::shared_ptr<WorkspaceFolderContents> WorkspaceServerAPI::GetWorkspaceContents() {
  auto result = boost::make_shared<WorkspaceFolderContents>();
  const boost::shared_ptr<Tree> answer = Execute(CreateCall(
      ServerCallManager::kGET, ZOAPI::kGetCreateWorkspace, nullptr, boost::make_shared<Tree>()));
  RunGuarded(L"GetWorkspaceContents: ", [&] {
    const Tree& workspace = answer->get_child(L"workspace");
    // The session receives the workspace figures here, before the files and folders are read; a
    // failure in those lists does not take them back.
    result->Folder = RootFolder(TakeWorkspaceInformation(workspace));
    result->ChildFiles = GetFiles(workspace.get_child(L"files"));
    result->ChildFolders = GetFolders(workspace.get_child(L"folders"));
  });
  return result;
}

boost::shared_ptr<WorkspaceFolderContents> WorkspaceServerAPI::GetFolderContents(
    const FolderInformation& folder) {
  const std::wstring id = folder.GetFolderID();
  // The root has a request of its own, so listing ID "0" also refreshes the session's workspace
  // information, which listing another folder does not.
  if (id == WORKSPACES_ROOT_FOLDER_ID) {
    return GetWorkspaceContents();
  }
  auto result = boost::make_shared<WorkspaceFolderContents>();
  const boost::shared_ptr<Tree> answer = Execute(CreateCall(
      ServerCallManager::kGET, ZOAPI::kGetFolderContents, &id, boost::make_shared<Tree>()));
  RunGuarded(L"GetFolderContents: ", [&] {
    const Tree& element = answer->get_child(L"folder");
    result->Folder = GetFolder(element);
    result->ChildFiles = GetFiles(element.get_child(L"files"));
    result->ChildFolders = GetFolders(element.get_child(L"folders"));
  });
  return result;
}

boost::shared_ptr<WorkspaceFolderChanges> WorkspaceServerAPI::GetWorkspaceChangesSinceVersion(
    const std::wstring& revision) {
  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  // Test hook, placed before any request is built, so an exception raised here costs no server
  // call.
  if (faults && faults->IsTestEnabled()) {
    faults->GenException(kGenWorkspaceDeltas, L"");
  }
  auto result = boost::make_shared<WorkspaceFolderChanges>();
  // The root entry is completed with the caller's revision before sending, so that it can be
  // returned as it stands when nothing has changed.
  RunGuarded(L"GetWorkspaceChangesSinceVersion: ", [&] { result->Folder = RootFolder(revision); });

  auto arguments = boost::make_shared<Tree>();
  arguments->add(L"fromRevision", revision);
  const boost::shared_ptr<IServerCall> call = CreateCall(
      ServerCallManager::kGET, ZOAPI::kWorkspaceChangesSinceVersionV2, nullptr, arguments);
  const boost::shared_ptr<Tree> answer = Execute(call);
  // The status is known only after Execute, which is why the call is kept in a variable. Reading
  // must be skipped here, since a required element missing from the answer would be reported as an
  // unreadable response.
  if (call->GetHTTPStatus() == 304) {
    return result;
  }
  RunGuarded(L"GetWorkspaceChangesSinceVersion: ", [&] {
    const Tree& workspace = answer->get_child(L"workspaceResponse.workspace");
    // Replaces the starting revision: asked from "41" and answered with "45", the root entry ends
    // up with "45", the value to pass in next time.
    result->Folder.SetFolderVersionID(TakeWorkspaceInformation(workspace));
    ParseWorkspaceChanges(workspace, result.get());
  });
  return result;
}

}  // namespace ZEV
