/*
 * Shares folders between accounts and carries changes in them to the workspaces that show them.
 * Invite adds participants to the owner's folder, Accept marks one as accepted and mounts the
 * folder in the recipient's workspace, and Withdraw takes that mount away again. The folder itself
 * stays in the owner's workspace; a recipient holds only a mount naming the folder and its owner.
 * PassOnChanges works afterwards on the touches the workspaces have gathered, so changes reach
 * recipients only once it has run.
 */
#include "model/Sharing.h"

#include <map>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "core/NameRules.h"
#include "core/RandomText.h"

namespace ZEVRef {
namespace Sharing {
namespace {

// Deeper than any tree a client can build; stops a walk on a corrupt parent chain.
constexpr int kMaxDepth = 100000;

// Throws 404 for an unknown address. The callers look items up in the workspace returned here, so
// an account can invite to, publish or flag only what its own workspace holds, not a folder
// mounted from someone else.
Workspace& OwnWorkspace(ServerModel& model, const std::string& email) {
  const UserAccount* account = model.users.Find(email);
  if (account == nullptr) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such account: " + email);
  }
  return model.workspaces.at(account->workspaceId);
}

// Whether the top of `recipient` holds `name`, among its own items or the folders shared with it.
bool TopNameTaken(const ServerModel& model, const Workspace& recipient, const std::string& name,
                  const std::string& exceptId) {
  if (recipient.ChildNamed(Workspace::kRootId, name) != nullptr) {
    return true;
  }
  for (const auto& mount : recipient.Mounts()) {
    const auto source = model.workspaces.find(mount.second.ownerWorkspaceId);
    // A deleted mount, or one whose owner workspace is gone, holds no name and so cannot clash.
    const Item* other = mount.second.deleted || source == model.workspaces.end()
                            ? nullptr
                            : source->second.Find(mount.first);
    // The excepted id keeps a folder that is already mounted from clashing with itself when it is
    // accepted again.
    if (other != nullptr && other->id != exceptId &&
        NameRules::ClashKey(other->name) == NameRules::ClashKey(name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns a pointer into the folder's own list, so it is good only until that list changes. Null
// means there is no participant with that address or the invitation has not been accepted.
const Participant* AcceptedParticipant(const Item& folder, const std::string& email) {
  for (const Participant& participant : folder.participants) {
    if (participant.status == "ACCEPTED" && UserDirectory::SameAddress(participant.email, email)) {
      return &participant;
    }
  }
  return nullptr;
}

// Climbs from the item to the top level and collects the workspace ids of those who see it through
// a share on the item itself or on any folder above it. An id the owner does not hold gives an
// empty set.
std::set<std::string> RecipientsAbove(const ServerModel& model, const Workspace& owner,
                                      const std::string& id) {
  std::set<std::string> recipients;
  // Starts with FindAny, as does each step up, so that a deleted item can still be traced to its
  // recipients.
  const Item* item = owner.FindAny(id);
  for (int depth = 0; item != nullptr && depth < kMaxDepth; ++depth) {
    for (const Participant& participant : item->participants) {
      const UserAccount* account = model.users.Find(participant.email);
      if (participant.status != "ACCEPTED" || account == nullptr ||
          account->workspaceId == owner.Id()) {
        continue;
      }
      const auto recipient = model.workspaces.find(account->workspaceId);
      // Acceptance alone is not enough: the recipient must still have a live mount of this very
      // folder. After Withdraw the participant may still read "ACCEPTED", but the mount is gone.
      if (recipient != model.workspaces.end() && recipient->second.LiveMount(item->id) != nullptr) {
        recipients.insert(account->workspaceId);
      }
    }
    item = item->parentId == Workspace::kRootId ? nullptr : owner.FindAny(item->parentId);
  }
  return recipients;
}

// Collects the touched items of one owner at a time, grouped by recipient, and records them in
// each recipient's workspace. The sets make an item touched several times, or reached through two
// shares, count once per recipient.
void PassOnChanges(ServerModel& model) {
  for (auto& entry : model.workspaces) {
    Workspace& owner = entry.second;
    const std::vector<Touch> touched = owner.TakeTouched();
    std::map<std::string, std::set<std::string>> stamps;  // recipient workspace -> item ids
    for (const Touch& touch : touched) {
      std::set<std::string> recipients = RecipientsAbove(model, owner, touch.id);
      // A move out of a shared folder must reach those who saw the item there.
      const std::set<std::string> before = RecipientsAbove(model, owner, touch.previousParentId);
      recipients.insert(before.begin(), before.end());
      if (recipients.empty()) {
        continue;
      }
      std::vector<std::string> ids;
      // A subtree touch reports everything below the item too, since a move or similar change
      // affects what recipients see of the whole branch.
      if (touch.subtree) {
        ids = owner.Subtree(touch.id);
      }
      // Covers both a plain touch and a subtree that comes back empty, so the touched item itself
      // is still reported.
      if (ids.empty()) {
        ids.push_back(touch.id);
      }
      for (const std::string& recipient : recipients) {
        stamps[recipient].insert(ids.begin(), ids.end());
      }
    }
    for (const auto& stamp : stamps) {
      model.workspaces.at(stamp.first)
          .RecordForeignChanges(owner.Id(),
                                std::vector<std::string>(stamp.second.begin(), stamp.second.end()));
    }
  }
}

void Invite(ServerModel& model, const std::string& ownerEmail, const std::string& folderId,
            const std::vector<std::string>& emails, bool canWrite, std::int64_t now,
            const std::string& root, const std::string& message) {
  Workspace& workspace = OwnWorkspace(model, ownerEmail);
  const Item* found = workspace.Find(folderId);
  if (found == nullptr || !found->isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
  }
  // The whole list is checked before the folder is touched, so one bad address refuses the call
  // without inviting the others.
  for (const std::string& email : emails) {
    if (UserDirectory::SameAddress(email, ownerEmail)) {
      throw ApiError(400, ErrorCodes::kSharingRefused, "you cannot invite yourself", root,
                     "you cannot invite yourself");
    }
  }
  Item& folder = workspace.TouchFolder(folderId, now);
  for (const std::string& email : emails) {
    // The scan includes participants added earlier in this loop, so an address given twice is
    // added once. Someone already on the list keeps their present write permission, status and
    // message.
    bool known = false;
    for (const Participant& participant : folder.participants) {
      known = known || UserDirectory::SameAddress(participant.email, email);
    }
    if (!known) {
      Participant participant{RandomAlphanumeric(12), email, canWrite};
      participant.message = message;
      folder.participants.push_back(participant);
    }
  }
}

// The recipient knows only the folder id, so the workspaces are searched for its owner. Accepting
// a second time passes the same checks and touches the folder again.
void Accept(ServerModel& model, const std::string& email, const std::string& folderId,
            std::int64_t now) {
  Workspace& recipient = OwnWorkspace(model, email);
  for (auto& entry : model.workspaces) {
    Workspace& owner = entry.second;
    const Item* folder = owner.Find(folderId);
    if (folder == nullptr || !folder->isFolder || &owner == &recipient) {
      continue;
    }
    bool invited = false;
    for (const Participant& participant : folder->participants) {
      invited = invited || UserDirectory::SameAddress(participant.email, email);
    }
    if (!invited) {
      // Stops at the first other workspace holding the folder, as item ids are unique across the
      // server, and falls through to the 404 below. A folder that does not exist gets that same
      // answer.
      break;
    }
    // The clash is looked for before anything changes, so a refusal leaves the invitation open and
    // the owner's folder untouched.
    if (TopNameTaken(model, recipient, folder->name, folderId)) {
      throw ApiError(409, ErrorCodes::kNameConflict,
                     "the workspace already holds an item of that name");
    }
    Item& changed = owner.TouchFolder(folderId, now, true);
    for (Participant& participant : changed.participants) {
      if (UserDirectory::SameAddress(participant.email, email)) {
        participant.status = "ACCEPTED";
      }
    }
    recipient.AddMount(folderId, owner.Id());
    return;
  }
  throw ApiError(404, ErrorCodes::kNotFound, "no invitation to this folder");
}

// Removes the folder from the recipient's workspace but leaves the owner's participant list alone;
// changing that is up to the caller. An unknown account or a folder that is not mounted is passed
// over without an error.
void Withdraw(ServerModel& model, const Workspace& owner, const std::string& folderId,
              const std::string& email) {
  const UserAccount* account = model.users.Find(email);
  if (account == nullptr) {
    return;
  }
  Workspace& recipient = model.workspaces.at(account->workspaceId);
  if (recipient.LiveMount(folderId) == nullptr) {
    return;
  }
  recipient.DropMount(folderId);
  // The ids are recorded here directly because RecipientsAbove requires a live mount and so would
  // no longer find this recipient.
  std::vector<std::string> ids = owner.Subtree(folderId);
  if (ids.empty()) {
    ids.push_back(folderId);
  }
  recipient.RecordForeignChanges(owner.Id(), ids);
}

void SetPublic(ServerModel& model, const std::string& email, const std::string& folderId, bool on,
               std::int64_t now) {
  Workspace& workspace = OwnWorkspace(model, email);
  const Item* folder = workspace.Find(folderId);
  if (folder == nullptr || !folder->isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
  }
  // The touch returns the folder for writing, so the flag is set on the same record that was
  // marked as changed.
  workspace.TouchFolder(folderId, now, true).isPublic = on;
}

void SetEsign(ServerModel& model, const std::string& email, const std::string& fileId, bool on,
              std::int64_t now) {
  Workspace& workspace = OwnWorkspace(model, email);
  const Item* file = workspace.Find(fileId);
  // Only files can carry this flag; a folder id gets the same 404 as an unknown one.
  if (file == nullptr || file->isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such file");
  }
  workspace.TouchItem(fileId, now).esign = on;
}

}  // namespace Sharing
}  // namespace ZEVRef
