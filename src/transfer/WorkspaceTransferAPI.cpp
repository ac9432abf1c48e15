/*
 * Carries out file transfers between the client and the server as synchronous calls made through
 * the login session. An upload runs in a fixed order: StartFTFUpload obtains a batch ID and an
 * upload URL, FTFUploadData sends the bytes there and returns their hash with the same batch ID,
 * and one of the two finalisations turns that batch into a new server file or a new revision.
 * CreateNewFile and UpdateFile run the three steps in a row. Request arguments travel as property
 * trees, and the answers that are parsed here are read inside Guarded, so that a malformed one
 * surfaces as a single exception type.
 */
#include "transfer/WorkspaceTransferAPI.h"

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/StreamFunctions.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/ILoginSession.h"
#include "transfer/AnswerNumber.h"
#include "transfer/FTFDownloadCall.h"
#include "transfer/FTFDownloader.h"
#include "transfer/FTFUploader.h"
#include "transfer/ResumableUploadStream.h"

namespace ZEV {

namespace {
using Tree = boost::property_tree::wptree;

// Appends the key as one child, whatever characters it holds: unlike put, push_back does not split
// it at dots. It also replaces nothing, so adding the same key twice would send it twice.
void Add(Tree& tree, const wchar_t* key, const std::wstring& value) {
  tree.push_back(Tree::value_type(key, Tree(value)));
}

// A time of zero is left out of the request instead of being sent as 1970, which is how UpdateFile
// omits both times. Other values go out in milliseconds, and ReadFile divides by 1000 on the way
// back.
void AddTime(Tree& tree, const wchar_t* key, std::uint64_t seconds) {
  if (seconds != 0) {
    Add(tree, key, std::to_wstring(ConvertEpochToMilliSeconds(seconds)));
  }
}

// Reads the `file` element of a finalisation answer.
FileInformation ReadFile(const Tree& answer) {
  // The ID, revision, name and parent are mandatory like this element: get_child and get without a
  // default throw when one is absent, and Guarded turns that into
  // UnexpectedServerResponseException. Call this only from inside Guarded.
  const Tree& file = answer.get_child(L"file");
  FileInformation info;
  info.SetFileID(file.get<std::wstring>(L"<xmlattr>.id"));
  info.SetContentVersion(file.get<std::wstring>(L"<xmlattr>.revision"));
  info.SetFileName(file.get<std::wstring>(L"name"));
  info.SetFolderID(file.get<std::wstring>(L"parentid"));
  info.SetFileSize(ReadAnswerUInt64(file, L"size"));
  // The two dates are optional, and an absent one leaves the field as FileInformation was
  // constructed. The division drops the fraction of a second: 1700000000999 becomes 1700000000.
  if (file.count(L"clientCreateDate") != 0) {
    info.SetCreationTime(ReadAnswerUInt64(file, L"clientCreateDate") / 1000);
  }
  if (file.count(L"clientUpdateDate") != 0) {
    info.SetLastModified(ReadAnswerUInt64(file, L"clientUpdateDate") / 1000);
  }
  // get_optional gives an empty optional for an absent element instead of throwing, so an answer
  // without a universal ID still yields a usable record.
  if (const auto univ = file.get_optional<std::wstring>(L"universalId")) {
    info.SetFileUnivID(*univ);
  }
  return info;
}

// Runs `read` on an answer with the workspace API's failure handling: application failures
// are logged and passed on, anything else becomes UnexpectedServerResponseException.
template <typename Read>
auto Guarded(const wchar_t* operation, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const ApplicationException& e) {
    // The bare throw below passes on the same exception object, so its type and details reach the
    // caller. This handler stands before the general one, which would replace them.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI, operation << L": " << UTF8ToWide(e.what()));
    throw;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 L"Error parsing the server XML - " << UTF8ToWide(e.what()));
    // The cause, such as the name of a missing element, stays behind in the log line above: the
    // exception thrown here takes nothing from the one caught.
    throw UnexpectedServerResponseException();
  }
}
}  // namespace

WorkspaceTransferAPI::WorkspaceTransferAPI(boost::shared_ptr<ILoginSession> session)
    : session_(std::move(session)) {}

// Asks the server for an upload slot for a file of the given name and size. Both values returned
// are needed later: the URL and batch ID by FTFUploadData, and the batch ID again by the
// finalisation that claims the bytes.
boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadParams> WorkspaceTransferAPI::StartFTFUpload(
    const std::wstring& folderID, const std::wstring& fileName, std::uint64_t fileSize) {
  const auto preferences = IPreferences::Instance();
  // These two preferences, off by default, make the call fail before a request is sent, with the
  // exceptions that stand for a refused file size (403) and for exhausted storage (507). When both
  // are set, the file size one wins because it is tested first.
  if (preferences->GetBoolSetting(L"InduceFileSizeExceeded", false)) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kServerAPI,
                 L"Inducing file size exceeded exception: HTTP Error 403");
    throw ForbiddenException();
  }
  if (preferences->GetBoolSetting(L"InduceStorageQuotaExceeded", false)) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kServerAPI,
                 L"Inducing account storage quota exceeded exception: HTTP Error 507");
    throw InsufficientStorageException();
  }
  boost::shared_ptr<Tree> arguments(new Tree);
  Add(*arguments, L"name", fileName);
  Add(*arguments, L"protocolVersion", L"1");
  Add(*arguments, L"size", std::to_wstring(fileSize));
  Add(*arguments, L"folderId", folderID);
  // The call runs outside Guarded, so a failure of the request itself reaches the caller
  // unchanged. Only the reading of the answer below is logged and converted.
  const auto answer =
      session_->GetCallManager()
          ->CreateCall(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST,
                       ZOAPI::GetMethodString(ZOAPI::kStartFTFUpload),
                       ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kStartFTFUpload), arguments,
                       nullptr)
          ->ExecuteSynchronousCall();
  return Guarded(L"StartFTFUpload", [&] {
    boost::shared_ptr<FTFUploadParams> params(new FTFUploadParams);
    // The dots are path separators here: batch-id is looked up within interface, within
    // zev-response. A missing level throws, so the returned parameters hold both values or are not
    // returned at all.
    params->BatchID = answer->get<std::wstring>(L"zev-response.interface.batch-id");
    params->UploadURL = answer->get<std::wstring>(L"zev-response.interface.upload-urls.upload-url");
    return params;
  });
}

// Sends the bytes to the slot described by params and returns what a finalisation needs: the hash,
// taken from the stream wrapper so that the caller needs no separate pass over the data, and the
// batch ID, handed on unchanged.
boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult> WorkspaceTransferAPI::FTFUploadData(
    const FTFUploadParams& params, const std::wstring& fileName, IInputStream* stream,
    std::uint64_t fileSize, IProgressListener* listener, bool resuming) {
  // A share of the wrapper is kept here besides the one given to the uploader, because the hash is
  // read from it after Execute, when the uploader, a temporary, is already gone.
  boost::shared_ptr<ResumableUploadStream> wrapper(new ResumableUploadStream(stream));
  wrapper->SetProgressListener(listener);
  try {
    FTFUploader::CreateInstance(session_, params.BatchID, params.UploadURL, fileName, wrapper,
                                fileSize, resuming, listener)
        ->Execute();
  } catch (const FileTransferException& e) {
    // This one code counts as success: control falls through to build the result, and the caller
    // goes on to finalise with the hash. Other codes are rethrown, and nothing is returned for
    // them.
    if (e.Code() != FileTransferException::UploadIsProbablyComplete) {
      throw;
    }
  }
  boost::shared_ptr<FTFUploadResult> result(new FTFUploadResult);
  result->MD5 = wrapper->GetHexEncodedHash();
  result->BatchID = params.BatchID;
  return result;
}

// Turns an uploaded batch into a new server file. The record returned is built from the server's
// answer and not from the arguments, so callers should use its name, ID and revision from then on.
FileInformation WorkspaceTransferAPI::FinalizeCreateServerFile(
    const FolderInformation& folder, const std::wstring& fileName, const std::wstring& univID,
    std::uint64_t fileSize, std::uint64_t creationTime, std::uint64_t modificationTime,
    const std::wstring& md5, const std::wstring& batchID) {
  boost::shared_ptr<Tree> arguments(new Tree);
  Add(*arguments, L"parentid", folder.GetFolderID());
  Add(*arguments, L"name", fileName);
  Add(*arguments, L"size", std::to_wstring(fileSize));
  AddTime(*arguments, ZOAPI::kFileDateCreationTime, creationTime);
  AddTime(*arguments, ZOAPI::kFileDateLastModifiedTime, modificationTime);
  Add(*arguments, L"md5", md5);
  // Ties the request to the bytes sent earlier: this must be the batch ID of the slot they were
  // uploaded to, with the size and MD5 of those same bytes.
  Add(*arguments, L"externalId", batchID);
  Add(*arguments, L"universalId", univID);
  // The call's own "Post:" line shows both at the detail level.
  ZEVLOG_WRITE(
      ZEVLOG::kVerbose, ZEVLOG::kServerAPI,
      L"WorkspaceServerAPI::FinalizeCreateServerFile: MD5=" << md5 << L" UnivID=" << univID);
  const auto answer =
      session_->GetCallManager()
          ->CreateCall(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST,
                       ZOAPI::GetMethodString(ZOAPI::kFinalizeCreateServerFile),
                       ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kFinalizeCreateServerFile),
                       arguments, nullptr)
          ->ExecuteSynchronousCall();
  return Guarded(L"FinalizeCreateServerFile", [&] { return ReadFile(*answer); });
}

// Deletes the server file by its ID alone; the revision in the record plays no part. Deleting a
// file that is already gone succeeds, so a caller may repeat the call after an unclear outcome.
void WorkspaceTransferAPI::DeleteServerFile(const FileInformation& file) {
  const std::wstring id = file.GetFileID();
  const auto call = session_->GetCallManager()->CreateCall(
      ServerCallManager::kWorkspaceAPI, ServerCallManager::kDELETE,
      ZOAPI::GetMethodString(ZOAPI::kDeleteServerFile, id),
      ZOAPI::GetAPIPathString(ZOAPI::kDELETE, ZOAPI::kDeleteServerFile, id),
      boost::make_shared<Tree>(), nullptr);
  try {
    call->ExecuteSynchronousCall();
  } catch (const ServerException& e) {
    // A 404 means the file is not there, which is the state wanted. Any other status is rethrown,
    // since the file may still exist.
    if (e.GetHTTPResponse() != 404) {
      throw;
    }
  }
}

// Makes an uploaded batch the new content of an existing file, addressed by its ID in the request
// path. No parent folder or universal ID is sent, unlike for a new file.
FileInformation WorkspaceTransferAPI::FinalizeUpdateServerFile(
    const FileInformation& file, std::uint64_t fileSize, std::uint64_t creationTime,
    std::uint64_t modificationTime, const std::wstring& md5, const std::wstring& batchID) {
  boost::shared_ptr<Tree> arguments(new Tree);
  Add(*arguments, L"name", file.GetFileName());
  Add(*arguments, L"protocolVersion", L"1");
  Add(*arguments, L"size", std::to_wstring(fileSize));
  AddTime(*arguments, ZOAPI::kFileDateCreationTime, creationTime);
  AddTime(*arguments, ZOAPI::kFileDateLastModifiedTime, modificationTime);
  Add(*arguments, L"md5", md5);
  Add(*arguments, L"externalId", batchID);
  // Names the revision these bytes replace. The record passed in must therefore be the one the
  // change was based on, not one fetched later, or the request would claim a different
  // predecessor.
  Add(*arguments, L"previousRevision", file.GetContentVersion());
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerAPI,
               L"WorkspaceServerAPI::FinalizeUpdateServerFile: MD5=" << md5);
  const auto answer =
      session_->GetCallManager()
          ->CreateCall(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPUT,
                       ZOAPI::GetMethodString(ZOAPI::kFinalizeUpdateServerFile, file.GetFileID()),
                       ZOAPI::GetAPIPathString(ZOAPI::kPUT, ZOAPI::kFinalizeUpdateServerFile,
                                               file.GetFileID()),
                       arguments, nullptr)
          ->ExecuteSynchronousCall();
  return Guarded(L"FinalizeUpdateServerFile", [&] { return ReadFile(*answer); });
}

// Creates a server file in one go. A step that fails throws and ends the sequence, so the
// finalisation runs only after the upload has returned a hash.
FileInformation WorkspaceTransferAPI::CreateNewFile(
    const FolderInformation& folder, const std::wstring& fileName, const std::wstring& univID,
    IInputStream* stream, std::uint64_t fileSize, std::uint64_t creationTime,
    std::uint64_t modificationTime, IProgressListener* listener) {
  const auto params = StartFTFUpload(folder.GetFolderID(), fileName, fileSize);
  // The slot was obtained a line earlier, so there is nothing to resume and the last argument is
  // false.
  const auto result = FTFUploadData(*params, fileName, stream, fileSize, listener, false);
  return FinalizeCreateServerFile(folder, fileName, univID, fileSize, creationTime,
                                  modificationTime, result->MD5, result->BatchID);
}

FileInformation WorkspaceTransferAPI::UpdateFile(const FileInformation& file, IInputStream* stream,
                                                 std::uint64_t fileSize,
                                                 IProgressListener* listener) {
  // The folder and name come from the existing record, so this replaces content without moving or
  // renaming the file.
  const auto params = StartFTFUpload(file.GetFolderID(), file.GetFileName(), fileSize);
  const auto result = FTFUploadData(*params, file.GetFileName(), stream, fileSize, listener, false);
  // The zeros make AddTime leave out both dates, so the request carries no client times. A caller
  // that has times to send runs the three steps itself.
  return FinalizeUpdateServerFile(file, fileSize, 0, 0, result->MD5, result->BatchID);
}

// Downloads exactly the revision held in the record, since both the method string and the path
// carry its content version. The listed size goes to the downloader too, so the record must
// describe that same revision.
void WorkspaceTransferAPI::DownloadServerFile(
    const FileInformation& file, boost::shared_ptr<ITransactionedFileOutputStream> stream,
    IProgressListener* listener) {
  FTFDownloader::CreateInstance(session_,
                                ZOAPI::GetMethodString(ZOAPI::kDownloadServerFile, file.GetFileID(),
                                                       file.GetContentVersion()),
                                ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kDownloadServerFile,
                                                        file.GetFileID(), file.GetContentVersion()),
                                stream, listener, file.GetFileSize())
      ->Execute();
}

// Fetches the same revision as DownloadServerFile, but through a single call whose body is copied
// straight into a plain output stream.
void WorkspaceTransferAPI::FetchServerFile(const FileInformation& file, IOutputStream* output,
                                           IProgressListener* listener) {
  boost::shared_ptr<IInputStream> body;
  try {
    body = FTFDownloadCall::CreateInstance(
               session_,
               ZOAPI::GetMethodString(ZOAPI::kDownloadServerFile, file.GetFileID(),
                                      file.GetContentVersion()),
               ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kDownloadServerFile, file.GetFileID(),
                                       file.GetContentVersion()),
               0)
               ->ExecuteCall();
  } catch (...) {
    // Without a body nothing will be written, so the output is aborted before the original
    // exception goes on to the caller.
    output->Abort();
    throw;
  }
  CopyData(body.get(), output, listener);
}

}  // namespace ZEV
