#pragma once

#include <string>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "http/ApiRouter.h"
#include "http/XmlAnswers.h"
#include "model/ServerModel.h"
#include "model/UserView.h"

namespace ZEVRef {

// The pattern of an item ID in a route, captured.
constexpr const char* kId = "([A-Za-z0-9]+)";

// The signed-in account of a request and its workspace; ApiError 401 when the account is gone.
const UserAccount& AccountOf(const ServerModel& model, const std::string& email);
Workspace& WorkspaceOf(ServerModel& model, const std::string& email);
const Workspace& WorkspaceOf(const ServerModel& model, const std::string& email);

// Refuses a change where the account may only read (a folder shared read-only with it): 403, which
// the agent takes for a read-only folder.
void CheckWritable(const ViewItem& entry);

// The workspace that holds a viewed item (or the root), for changing it.
Workspace& HolderOf(ServerModel& model, const ViewItem& entry);

// Checks a new file or folder name against the name rules and the length limits.
void CheckItemName(const std::string& name, const ServerLimits& limits, bool folder);

// Refuses a new item in a folder that holds its maximum number of files, folders or items.
void CheckFolderRoom(const Workspace& workspace, const std::string& folderId,
                     const ServerLimits& limits, bool folder);

}  // namespace ZEVRef
