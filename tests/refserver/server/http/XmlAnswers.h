#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

#include "core/ApiError.h"
#include "model/ServerLimits.h"
#include "model/ServerModel.h"
#include "model/UserView.h"
#include "model/Workspace.h"

namespace httplib {
struct Response;
}

namespace ZEVRef {

using Tree = boost::property_tree::ptree;

// The XML documents of the REST API.
namespace XmlAnswers {

// The document as UTF-8 text with its XML declaration.
std::string ToText(const Tree& document);
void Send(httplib::Response& response, const Tree& document, int status = 200);

// The error envelope: `root` holding errorCode, message, txnId, httpStatusCode, httpStatus and,
// when there is one, sysMessage.
Tree ErrorDocument(const ApiError& error, const std::string& txnId);
std::string ReasonPhrase(int status);

// One "file" element; a tombstone carries status "DELETED".
Tree File(const Item& file);
// One "folder" element without its contents; a tombstone carries status "DELETED". `parentId`
// replaces the folder's own parent when not empty (a shared folder at the top of a participant's
// workspace); `writeable` is false for the folders of a read-only share.
Tree Folder(const Workspace& workspace, const Item& folder, const std::string& parentId = "",
            bool writeable = true);
// The element of an item as an account sees it; `deleted` reports it as a tombstone.
Tree Element(const ServerModel& model, const ViewItem& entry, bool deleted = false);
// A "workspace" element with its attributes, quota, usage and poll interval, no contents.
Tree WorkspaceHead(const Workspace& workspace, const ServerLimits& limits);
// "files" and "folders" of one folder of the live tree as the account sees it, without deeper
// levels.
void AddContents(const ServerModel& model, const UserView& view, const std::string& folderId,
                 Tree& element);

}  // namespace XmlAnswers
}  // namespace ZEVRef
