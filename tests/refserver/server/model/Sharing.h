#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/ServerModel.h"

namespace ZEVRef {

// Folders shared between workspaces. A participant with an account who accepts an invitation sees
// the folder at the top of its own workspace; changes below it reach the participant's change
// list. Not thread-safe: called with the server state's lock held.
namespace Sharing {

// The participant entry of `email` on `folder` once accepted; null otherwise.
const Participant* AcceptedParticipant(const Item& folder, const std::string& email);

// Workspaces (other than `owner`) that see the item `id` of `owner` through an accepted share of
// it or of one of its folders.
std::set<std::string> RecipientsAbove(const ServerModel& model, const Workspace& owner,
                                      const std::string& id);

// Passes the changes that workspaces made since the last call on to the workspaces that see them:
// each such workspace advances its revision once and stamps the changed items.
void PassOnChanges(ServerModel& model);

// Invites addresses to a folder of `ownerEmail`'s workspace; an address already invited keeps its
// entry. Throws ApiError 404 for an unknown folder, 400 (16048, `root`) for inviting oneself.
void Invite(ServerModel& model, const std::string& ownerEmail, const std::string& folderId,
            const std::vector<std::string>& emails, bool canWrite, std::int64_t now,
            const std::string& root, const std::string& message = std::string());

// Puts the invited folder `folderId` into the workspace of `email`. Throws ApiError 404 when the
// account was not invited to it, 409 when its workspace already holds an item of that name at
// the top.
void Accept(ServerModel& model, const std::string& email, const std::string& folderId,
            std::int64_t now);

// Takes the folder out of the participant's workspace (left or withdrawn): the participant's
// change list reports it and everything below it deleted.
void Withdraw(ServerModel& model, const Workspace& owner, const std::string& folderId,
              const std::string& email);

// Test controls: a public folder, a file with the e-sign capability. Throw ApiError 404 for an
// unknown account or item.
void SetPublic(ServerModel& model, const std::string& email, const std::string& folderId, bool on,
               std::int64_t now);
void SetEsign(ServerModel& model, const std::string& email, const std::string& fileId, bool on,
              std::int64_t now);

}  // namespace Sharing
}  // namespace ZEVRef
