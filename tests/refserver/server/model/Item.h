#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVRef {

// One person a folder is shared with.
struct Participant {
  std::string id;  // opaque, never "0"
  std::string email;
  bool canWrite = false;
  std::string status = "INVITED";  // "ACCEPTED" once the folder is in the participant's workspace
  std::string message{};           // the invitation's message, as the server decoded it
};

// One file or folder of a workspace. A deleted item stays as a tombstone (deleted = true) so
// that change lists can report it as a complete element.
struct Item {
  std::string id;  // opaque letters and digits, unique across the server
  bool isFolder = false;
  std::string name;
  std::string parentId;         // "0" for top-level items
  std::uint64_t revision = 1;   // folders: any change; files: content changes only
  std::uint64_t changedAt = 0;  // workspace revision of the last change or of the deletion
  bool deleted = false;
  std::int64_t createdOn = 0;  // server times, seconds since 1970
  std::int64_t updatedOn = 0;

  // Files.
  std::uint64_t size = 0;
  std::string md5;
  std::string blobId;
  std::string universalId;
  std::uint64_t clientCreateMs = 0;  // 0: the uploading client sent none
  std::uint64_t clientUpdateMs = 0;
  bool esign = false;  // reported as the "esign" capability

  // Folders.
  bool requiresLogin = false;
  bool isPublic = false;  // reported with type "public"
  std::vector<Participant> participants;
};

}  // namespace ZEVRef
