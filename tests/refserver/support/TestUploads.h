#pragma once

#include <cstdint>
#include <string>

#include "TestClient.h"

namespace ZEVRefTest {

// The multipart body the agent sends to the transfer host, with the file bytes `bytes`.
std::string MultipartBody(const std::string& boundary, const std::string& batchId,
                          const std::string& fileName, const std::string& bytes);
std::string Md5Of(const std::string& bytes);

struct UploadSlot {
  std::string batchId;
  std::string uploadUrl;
  std::string statusUrl;  // the upload URL with "xmlupload/rest/v1" replaced by "status"
};

// Asks for an upload slot; fails the test unless the server grants one.
UploadSlot StartUpload(TestClient& client, const std::string& folderId, const std::string& name,
                       std::uint64_t size);
// Sends bytes to the transfer host from `offset`; returns the upload answer word ("" on failure).
std::string PostBytes(TestClient& client, const UploadSlot& slot, std::uint64_t offset,
                      const std::string& bytes, const std::string& name = "file.bin");
// The status query: word and current size.
std::pair<std::string, std::uint64_t> QueryStatus(TestClient& client, const UploadSlot& slot);

// The three steps of a new file; returns the finalisation's "file" element.
Tree UploadNewFile(TestClient& client, const std::string& folderId, const std::string& name,
                   const std::string& bytes);
// The three steps of a new revision based on `previousRevision`.
Tree UploadNewRevision(TestClient& client, const std::string& fileId, const std::string& name,
                       const std::string& previousRevision, const std::string& bytes);

}  // namespace ZEVRefTest
