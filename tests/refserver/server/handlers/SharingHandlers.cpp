// Sharing: a folder's sharing information and its participants. Participants are recorded on the
// owner's folder (which then reads as shared); a participant with an account who accepts sees the
// folder at the top of its own workspace (model/Sharing.h).

#include <algorithm>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "model/Accounts.h"
#include "model/Sharing.h"

namespace ZEVRef {
namespace {

// Each name serves the success answer, the errors thrown by the handler and the route's
// registration, so the three stay in step.
constexpr const char* kInviteRoot = "inviteParticipantsResponse";
constexpr const char* kUpdateRoot = "updateParticipantPermissionsResponse";

// Carries the root element name of the calling route along with the 400, so the same helper serves
// invitations and permission changes.
ApiError SharingError(const char* root, const std::string& message) {
  return ApiError(400, ErrorCodes::kSharingRefused, message, root, message);
}

// Searches only the workspace it is given. The handlers pass the caller's own, so a folder shared
// with the caller from elsewhere gives 404, as does the ID of a file.
const Item& FolderOf(const Workspace& workspace, const std::string& id) {
  const Item* folder = workspace.Find(id);
  if (folder == nullptr || !folder->isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
  }
  return *folder;
}

// The owner comes first as an entry made up from the account, because the folder records only the
// invited participants. The callers find the folder in the requester's own workspace, which is why
// they can pass the requester as owner.
Tree ParticipantList(const ServerModel& model, const UserAccount& owner, const Item& folder) {
  Tree participants;
  Tree self;
  self.put("<xmlattr>.id", owner.accountId);
  self.put("self", "true");
  self.put("email", owner.email);
  self.put("status", "OWNER");
  self.put("canWrite", "true");
  self.put("canInvite", "true");
  self.put("userAccountId", owner.accountId);
  self.put("participantWorkspaceId", owner.workspaceId);
  participants.add_child("participant", self);
  for (const Participant& participant : folder.participants) {
    const UserAccount* account = model.users.Find(participant.email);
    Tree entry;
    entry.put("<xmlattr>.id", participant.id);
    entry.put("self", "false");
    entry.put("email", participant.email);
    entry.put("status", participant.status);
    entry.put("canWrite", participant.canWrite ? "true" : "false");
    // An address may be invited without having an account. Its entry then has an empty account ID
    // and workspace "0", while the participant's own ID is still present.
    entry.put("userAccountId", account != nullptr ? account->accountId : "");
    entry.put("participantWorkspaceId", account != nullptr ? account->workspaceId : "0");
    entry.put("message", participant.message);
    participants.add_child("participant", entry);
  }
  return participants;
}

// Combines the folder's normal element with its owner, its participants and the reasons that
// prevent sharing.
void FolderInfo(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::vector<int> reasons = context.CannotShareReasons(request.Capture(0));
  XmlAnswers::Send(response, context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserAccount& owner = AccountOf(model, request.email);
    const Workspace& workspace = WorkspaceOf(model, request.email);
    const Item& folder = FolderOf(workspace, request.Capture(0));
    Tree element = XmlAnswers::Folder(workspace, folder);
    element.put("ownedByUser", owner.accountId);
    // Flag and list come from the same codes and cannot disagree: no codes give "true" and an
    // empty list, one code gives "false" and one reason.
    element.put("canBeShared", reasons.empty() ? "true" : "false");
    Tree reasonList;
    for (const int code : reasons) {
      Tree reason;
      reason.put("code", code);
      reasonList.add_child("reason", reason);
    }
    element.put_child("cannotShareReasons", reasonList);
    element.put_child("participantList.participants", ParticipantList(model, owner, folder));
    Tree document;
    document.add_child("folder", element);
    return document;
  }));
}

void ListParticipants(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  XmlAnswers::Send(response, context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const Workspace& workspace = WorkspaceOf(model, request.email);
    const Item& folder = FolderOf(workspace, request.Capture(0));
    Tree document;
    document.put_child("participantsResponse.participants",
                       ParticipantList(model, AccountOf(model, request.email), folder));
    return document;
  }));
}

// A missing permission becomes an empty string and is refused like any other unknown word, so
// there is no default that could grant access by accident. The comparison is case-sensitive.
bool PermissionOf(const ApiRequest& request, const char* root) {
  const std::string permission = request.args.Get("permission").value_or("");
  if (permission != "write" && permission != "read") {
    throw SharingError(root, "the permission must be write or read");
  }
  return permission == "write";
}

// All addresses are checked before any is used: one bad address among three refuses the whole
// request.
std::vector<std::string> AddressesOf(const ApiRequest& request, const char* root) {
  const std::vector<std::string> emails = request.args.All("email");
  if (emails.empty()) {
    throw SharingError(root, "no e-mail address given");
  }
  for (const std::string& email : emails) {
    // The error of CheckEmail is replaced by a sharing error, which names the address that failed.
    try {
      CheckEmail(email, root);
    } catch (const ApiError&) {
      throw SharingError(root, "not an e-mail address: " + email);
    }
  }
  return emails;
}

// Uses the directory's address comparison instead of plain string equality, so both lookups here
// agree with the rest of the server on what counts as the same address.
bool HasParticipant(const Item& folder, const std::string& email) {
  for (const Participant& participant : folder.participants) {
    if (UserDirectory::SameAddress(participant.email, email)) {
      return true;
    }
  }
  return false;
}

// The pointer leads into the folder's own list, so it must not be kept across an insertion or
// removal there. It is null when no entry matches.
Participant* ParticipantByEmail(Item& folder, const std::string& email) {
  for (Participant& participant : folder.participants) {
    if (UserDirectory::SameAddress(participant.email, email)) {
      return &participant;
    }
  }
  return nullptr;
}

void ReplyOk(httplib::Response& response, const char* root) {
  Tree document;
  document.put(std::string(root) + ".errorCode", ErrorCodes::kNoError);
  document.put(std::string(root) + ".message", "OK");
  XmlAnswers::Send(response, document);
}

// Arguments are parsed before the state is opened for change, so a bad permission or address never
// reaches the model. A missing message is passed on as an empty text.
void Invite(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const bool canWrite = PermissionOf(request, kInviteRoot);
  const std::vector<std::string> emails = AddressesOf(request, kInviteRoot);
  const std::string message = request.args.Get("message").value_or("");
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Sharing::Invite(model, AccountOf(model, request.email).email, request.Capture(0), emails,
                    canWrite, now, kInviteRoot, message);
  });
  ReplyOk(response, kInviteRoot);
}

// Sets one permission for all the listed addresses, on a folder in the caller's own workspace.
void ChangePermissions(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const bool canWrite = PermissionOf(request, kUpdateRoot);
  const std::vector<std::string> emails = AddressesOf(request, kUpdateRoot);
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item& found = FolderOf(workspace, request.Capture(0));
    // Every address is checked before the first change. If the first is a participant and the
    // second is not, neither permission changes.
    for (const std::string& email : emails) {
      if (!HasParticipant(found, email)) {
        throw SharingError(kUpdateRoot, "not a participant: " + email);
      }
    }
    // The participants' change lists report the whole folder with its new permission.
    Item& folder = workspace.TouchFolder(found.id, now, true);
    for (const std::string& email : emails) {
      // The lookup cannot return null here, because the loop above has found each address in this
      // same folder.
      ParticipantByEmail(folder, email)->canWrite = canWrite;
    }
  });
  ReplyOk(response, kUpdateRoot);
}

// The path carries the folder as capture 0 and the participant as capture 1. The "email" argument
// matters only when the participant ID is "0".
void RemoveParticipant(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string participantId = request.Capture(1);
  const std::string email = request.args.Get("email").value_or("");
  const std::int64_t now = context.clock.NowSeconds();
  context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item& found = FolderOf(workspace, request.Capture(0));
    // An ID of "0" selects by address; any other value must equal the participant's ID exactly,
    // and the address is then ignored.
    auto matches = [&](const Participant& participant) {
      return participantId == "0" ? UserDirectory::SameAddress(participant.email, email)
                                  : participant.id == participantId;
    };
    // A separate pass, so that an unknown participant gives 404 before any share is withdrawn or
    // the folder is touched.
    bool known = false;
    for (const Participant& participant : found.participants) {
      known = known || matches(participant);
    }
    if (!known) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such participant");
    }
    // Withdrawal needs the address from the entry, so it runs while the list is complete. The
    // entries are erased afterwards, as erasing inside this loop would invalidate its iterators.
    for (const Participant& participant : found.participants) {
      if (matches(participant)) {
        Sharing::Withdraw(model, workspace, found.id, participant.email);
      }
    }
    auto& participants = workspace.TouchFolder(found.id, now).participants;
    // Removes each entry that matches, the same ones whose shares were withdrawn above.
    participants.erase(std::remove_if(participants.begin(), participants.end(), matches),
                       participants.end());
  });
  ReplyOk(response, "removeParticipantResponse");
}

}  // namespace

// Invitations and permission changes also pass their root name to the router, matching the one
// their handlers use. The last route has two ID patterns, which is why its handler reads a second
// capture.
void RegisterSharingRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  const std::string folder = std::string("/folders/") + kId;
  router.Api("GET", folder, Access::kToken, std::bind(FolderInfo, std::ref(context), _1, _2));
  router.Api("GET", folder + "/participants", Access::kToken,
             std::bind(ListParticipants, std::ref(context), _1, _2));
  router.Api("POST", folder + "/participants", Access::kToken,
             std::bind(Invite, std::ref(context), _1, _2), kInviteRoot);
  router.Api("PUT", folder + "/participants", Access::kToken,
             std::bind(ChangePermissions, std::ref(context), _1, _2), kUpdateRoot);
  router.Api("DELETE", folder + "/participants/" + kId, Access::kToken,
             std::bind(RemoveParticipant, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
