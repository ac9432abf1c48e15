#pragma once

// A stand-in for the workspace API's transfer operations, for the strategy's
// own tests of its job and error bookkeeping: an in-memory server that keeps
// what each upload batch received and the content of each server file,
// resumes uploads at the bytes a batch already holds and downloads at the
// temporary file's size, as the real clients do, and fails on request at any
// byte (a resumable transfer failure that keeps the partial bytes, as the
// clients' retry exhaustion does) or with any given exception before a byte
// moves, which the real clients over the reference server reach only through
// long retries or not at all. TransferResumeTest runs the strategy over the
// real clients.

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "localmodel/streams/TransactionedFileOutputStream.h"
#include "transfer/IWorkspaceTransferAPI.h"

namespace ZEVTest {

class StandInTransferAPI : public ZEV::IWorkspaceTransferAPI {
 public:
  // Bytes a transfer may move in total before it fails; npos for no fault.
  size_t failAfter = std::string::npos;
  // Thrown at the start of the next upload or download when set.
  std::function<void()> failNow;
  int slotsOpened = 0;
  std::map<std::wstring, std::string> batches;  // batch ID -> bytes received
  std::map<std::wstring, std::string> files;    // server file ID -> content
  std::set<std::wstring> spent;  // finalised batches: finalising one again is refused

  boost::shared_ptr<FTFUploadParams> StartFTFUpload(const std::wstring&, const std::wstring&,
                                                    std::uint64_t) override {
    auto params = boost::make_shared<FTFUploadParams>();
    ++slotsOpened;
    params->BatchID = L"batch-" + std::to_wstring(slotsOpened);
    params->UploadURL = L"http://127.0.0.1/upload/" + std::to_wstring(slotsOpened);
    batches[params->BatchID];
    return params;
  }

  boost::shared_ptr<FTFUploadResult> FTFUploadData(const FTFUploadParams& params,
                                                   const std::wstring&, ZEV::IInputStream* stream,
                                                   std::uint64_t, ZEV::IProgressListener*,
                                                   bool resuming) override {
    RunFault();
    std::string& held = batches.at(params.BatchID);
    if (!resuming) {
      held.clear();
    }
    std::string all = ReadAll(*stream);
    for (size_t i = held.size(); i < all.size(); ++i) {
      if (held.size() >= failAfter) {
        throw ZEV::FileTransferException(ZEV::FileTransferException::TooManyRetries,
                                         ZEV::FILETRANSFEREXCEPTION);
      }
      held.push_back(all[i]);
    }
    auto result = boost::make_shared<FTFUploadResult>();
    result->BatchID = params.BatchID;
    result->MD5 = L"md5-of-" + params.BatchID;
    return result;
  }

  ZEV::FileInformation FinalizeCreateServerFile(const ZEV::FolderInformation& folder,
                                                const std::wstring& fileName,
                                                const std::wstring& univID, std::uint64_t fileSize,
                                                std::uint64_t creationTime,
                                                std::uint64_t modificationTime, const std::wstring&,
                                                const std::wstring& batchID) override {
    Spend(batchID);
    ZEV::FileInformation record;
    record.SetFileID(L"server-" + batchID);
    record.SetFolderID(folder.GetFolderID());
    record.SetFileName(fileName);
    record.SetFileUnivID(univID);
    record.SetFileSize(fileSize);
    record.SetCreationTime(creationTime);
    record.SetLastModified(modificationTime);
    record.SetContentVersion(L"1");
    files[record.GetFileID()] = batches.at(batchID);
    return record;
  }

  ZEV::FileInformation FinalizeUpdateServerFile(const ZEV::FileInformation& file,
                                                std::uint64_t fileSize, std::uint64_t,
                                                std::uint64_t modificationTime, const std::wstring&,
                                                const std::wstring& batchID) override {
    Spend(batchID);
    ZEV::FileInformation record = file;
    record.SetFileSize(fileSize);
    record.SetLastModified(modificationTime);
    record.SetContentVersion(file.GetContentVersion() + L"+");
    files[record.GetFileID()] = batches.at(batchID);
    return record;
  }

  void DeleteServerFile(const ZEV::FileInformation& file) override {
    files.erase(file.GetFileID());
  }

  void DownloadServerFile(const ZEV::FileInformation& file,
                          boost::shared_ptr<ZEV::ITransactionedFileOutputStream> stream,
                          ZEV::IProgressListener*) override {
    RunFault();
    const std::string& content = files.at(file.GetFileID());
    size_t offset = static_cast<size_t>(stream->GetCurrentFileSize());
    if (offset > content.size()) {
      throw ZEV::ServerException(416, "SERVEREXCEPTION");
    }
    // The ranged answer continues the bytes the temporary file holds.
    auto* transactioned = dynamic_cast<ZEV::TransactionedFileOutputStream*>(stream.get());
    if (transactioned != nullptr) {
      transactioned->SetWriteOffset(offset);
    }
    while (offset < content.size()) {
      if (offset >= failAfter) {
        stream->CloseForResume();
        throw ZEV::FileTransferException(ZEV::FileTransferException::TooManyRetries,
                                         ZEV::FILETRANSFEREXCEPTION);
      }
      stream->Write(content.data() + offset, 1);
      ++offset;
    }
    stream->Close();
  }

  void FetchServerFile(const ZEV::FileInformation& file, ZEV::IOutputStream* output,
                       ZEV::IProgressListener*) override {
    const std::string& content = files.at(file.GetFileID());
    output->Write(content.data(), content.size());
    output->Close();
  }

 private:
  // As the server: a batch is finalised once; afterwards it is unknown (404, 16100).
  void Spend(const std::wstring& batchID) {
    if (!spent.insert(batchID).second) {
      throw ZEV::ServerException(404, 16100, L"no such upload", L"", 404, L"Not Found");
    }
  }
  void RunFault() {
    if (failNow) {
      failNow();
    }
  }
  static std::string ReadAll(ZEV::IInputStream& stream) {
    std::string text;
    char buffer[4096];
    size_t count = 0;
    while (stream.Read(buffer, sizeof(buffer), count)) {
      text.append(buffer, count);
    }
    return text;
  }
};

}  // namespace ZEVTest
