#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

#include "core/ApiError.h"
#include "model/ServerLimits.h"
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
// One "folder" element without its contents; a tombstone carries status "DELETED".
Tree Folder(const Workspace& workspace, const Item& folder);
// A "workspace" element with its attributes, quota, usage and poll interval, no contents.
Tree WorkspaceHead(const Workspace& workspace, const ServerLimits& limits);
// "files" and "folders" of one folder of the live tree, without deeper levels.
void AddContents(const Workspace& workspace, const std::string& folderId, Tree& element);

}  // namespace XmlAnswers
}  // namespace ZEVRef
