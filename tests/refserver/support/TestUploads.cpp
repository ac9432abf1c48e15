/*
 * Walks an upload through its three steps: ask the server for a slot, post the bytes to the slot's
 * transfer URL, then finalise with a call that names the batch. The batch id from StartUpload
 * links the steps, as it travels in the multipart body and again as "externalId". PostBytes and
 * QueryStatus can also be used alone, to send a part of the content or ask how far an upload got.
 */
#include "TestUploads.h"

#include <gtest/gtest.h>

#include "core/Md5.h"

namespace ZEVRefTest {

// Two parts, "bid" with the batch id and "fname" with the file bytes, closed by the boundary with
// a trailing "--". Nothing is escaped, so the boundary must not occur in the bytes, nor a quote in
// the file name.
std::string MultipartBody(const std::string& boundary, const std::string& batchId,
                          const std::string& fileName, const std::string& bytes) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"bid\"\r\n\r\n" + batchId +
         "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"fname\"; filename=\"" +
         fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
         boundary + "--\r\n";
}

std::string Md5Of(const std::string& bytes) { return ZEVRef::Md5Hex(bytes); }

UploadSlot StartUpload(TestClient& client, const std::string& folderId, const std::string& name,
                       std::uint64_t size) {
  const Tree answer = client.SendXml("POST", "/files/data",
                                     Form({{"name", name},
                                           {"protocolVersion", "1"},
                                           {"size", std::to_string(size)},
                                           {"folderId", folderId}}));
  UploadSlot slot;
  slot.batchId = answer.get<std::string>("zev-response.interface.batch-id", "");
  slot.uploadUrl = answer.get<std::string>("zev-response.interface.upload-urls.upload-url", "");
  EXPECT_FALSE(slot.batchId.empty());
  const auto at = slot.uploadUrl.find("xmlupload/rest/v1");
  EXPECT_NE(at, std::string::npos) << slot.uploadUrl;
  if (at != std::string::npos) {
    slot.statusUrl = slot.uploadUrl.substr(0, at) + "status" +
                     slot.uploadUrl.substr(at + std::string("xmlupload/rest/v1").size());
  }
  return slot;
}

std::string PostBytes(TestClient& client, const UploadSlot& slot, std::uint64_t offset,
                      const std::string& bytes, const std::string& name) {
  // The same boundary must appear in the body and in the content type, or the server could not
  // split the parts.
  const std::string boundary = "---------------------------5A3B9C01I64u";
  auto result = client.Absolute("POST", slot.uploadUrl + "?offset=" + std::to_string(offset),
                                MultipartBody(boundary, slot.batchId, name, bytes),
                                "multipart/form-data; boundary=" + boundary);
  if (!result || result->status != 200) {
    return "";
  }
  return ParseXml(result->body).get<std::string>("zev-response.upload-status", "");
}

std::pair<std::string, std::uint64_t> QueryStatus(TestClient& client, const UploadSlot& slot) {
  auto result = client.Absolute("GET", slot.statusUrl, "", "");
  EXPECT_TRUE(result);
  if (!result) {
    return {"", 0};
  }
  EXPECT_EQ(result->status, 200) << result->body;
  const Tree answer = ParseXml(result->body);
  // Missing elements read as "" and 0, the same pair that a request without an answer gives.
  return {answer.get<std::string>("zev-response.interface.status", ""),
          answer.get<std::uint64_t>("zev-response.interface.current-size", 0)};
}

Tree UploadNewFile(TestClient& client, const std::string& folderId, const std::string& name,
                   const std::string& bytes) {
  // The slot is requested for the full size and the bytes go out in one piece from offset 0. Size
  // and MD5 in the finalisation come from the same bytes, so they agree with what was sent.
  const UploadSlot slot = StartUpload(client, folderId, name, bytes.size());
  EXPECT_EQ(PostBytes(client, slot, 0, bytes, name), "successful");
  return client
      .SendXml("POST", "/files/",
               Form({{"parentid", folderId},
                     {"name", name},
                     {"size", std::to_string(bytes.size())},
                     {"clientCreateDate", "1700000000000"},
                     {"clientUpdateDate", "1700000001000"},
                     {"md5", Md5Of(bytes)},
                     {"externalId", slot.batchId},
                     {"universalId", "U-" + name}}))
      .get_child("file", Tree());
}

Tree UploadNewRevision(TestClient& client, const std::string& fileId, const std::string& name,
                       const std::string& previousRevision, const std::string& bytes) {
  // The slot is asked for with folder "0"; the file itself is named only by the id in the path of
  // the closing PUT.
  const UploadSlot slot = StartUpload(client, "0", name, bytes.size());
  EXPECT_EQ(PostBytes(client, slot, 0, bytes, name), "successful");
  return client
      .SendXml("PUT", "/files/" + fileId,
               Form({{"name", name},
                     {"protocolVersion", "1"},
                     {"size", std::to_string(bytes.size())},
                     {"md5", Md5Of(bytes)},
                     {"externalId", slot.batchId},
                     {"previousRevision", previousRevision}}))
      .get_child("file", Tree());
}

}  // namespace ZEVRefTest
