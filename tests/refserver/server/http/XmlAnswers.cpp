/*
 * Builds the XML answers as property trees and writes them into HTTP responses. File and Folder
 * turn one item into an element, Element picks between them for an account's view, and AddContents
 * gathers a folder's direct children through Element. The builders return unnamed nodes, so the
 * caller supplies the element name when it attaches them, as AddContents does with "file" and
 * "folder". ErrorDocument returns a whole document that can go straight to Send.
 */
#include "http/XmlAnswers.h"

#include <httplib.h>

#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

#include "core/ServerClock.h"

namespace ZEVRef {
namespace XmlAnswers {

std::string ToText(const Tree& document) {
  std::ostringstream text;
  boost::property_tree::write_xml(text, document);
  return text.str();
}

void Send(httplib::Response& response, const Tree& document, int status) {
  response.status = status;
  response.set_content(ToText(document), "application/xml; charset=UTF-8");
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 420:
      return "Method Failure";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 507:
      return "Insufficient Storage";
    // Any status not listed still gets a phrase, so an error document never has an empty
    // httpStatus.
    default:
      return "Error";
  }
}

Tree ErrorDocument(const ApiError& error, const std::string& txnId) {
  Tree body;
  body.put("errorCode", error.ErrorCode());
  body.put("message", error.what());
  body.put("txnId", txnId);
  body.put("httpStatusCode", error.HttpStatus());
  body.put("httpStatus", ReasonPhrase(error.HttpStatus()));
  if (!error.SysMessage().empty()) {
    body.put("sysMessage", error.SysMessage());
  }
  // A property tree's top node has no name of its own, so the body is hung below an outer tree
  // under the root name the error carries.
  Tree document;
  document.add_child(error.Root(), body);
  return document;
}

Tree File(const Item& file) {
  Tree element;
  element.put("<xmlattr>.id", file.id);
  element.put("<xmlattr>.revision", file.revision);
  element.put("name", file.name);
  element.put("parentid", file.parentId);
  element.put("size", file.size);
  element.put("md5", file.md5);
  element.put("createdOn", ServerClock::FormatUtc(file.createdOn));
  element.put("lastUpdatedOn", ServerClock::FormatUtc(file.updatedOn));
  // Zero means the client sent no date, so the element is left out instead of reporting 1970.
  if (file.clientCreateMs != 0) {
    element.put("clientCreateDate", file.clientCreateMs);
  }
  if (file.clientUpdateMs != 0) {
    element.put("clientUpdateDate", file.clientUpdateMs);
  }
  if (!file.universalId.empty()) {
    element.put("universalId", file.universalId);
  }
  // The capabilities element is attached even when it is empty, so its presence says nothing; only
  // a "capability" child does.
  Tree capabilities;
  if (file.esign) {
    capabilities.add("capability", "esign");
  }
  element.put_child("capabilities", capabilities);
  if (file.deleted) {
    element.put("status", "DELETED");
  }
  return element;
}

Tree Folder(const Workspace& workspace, const Item& folder, const std::string& parentId,
            bool writeable) {
  Tree element;
  element.put("<xmlattr>.id", folder.id);
  element.put("<xmlattr>.revision", folder.revision);
  element.put("<xmlattr>.requireslogin", folder.requiresLogin ? "true" : "false");
  element.put("name", folder.name);
  element.put("parentid", parentId.empty() ? folder.parentId : parentId);
  element.put("writeable", writeable ? "true" : "false");
  // Public wins over shared: a public folder with participants is reported as "public".
  // Participants count here whatever their status, so one unanswered invitation is enough for
  // "shared".
  element.put("type", folder.isPublic               ? "public"
                      : folder.participants.empty() ? "private"
                                                    : "shared");
  element.put("ownedByWorkspace", workspace.Id());
  // A tombstone carries its status in place of the sizes, and TotalSize is not asked about a
  // deleted folder.
  if (folder.deleted) {
    element.put("status", "DELETED");
  } else {
    element.put("size", workspace.TotalSize(folder.id));
    element.put("totalSize", workspace.TotalSize(folder.id));
  }
  return element;
}

Tree WorkspaceHead(const Workspace& workspace, const ServerLimits& limits) {
  Tree element;
  element.put("<xmlattr>.id", workspace.Id());
  element.put("<xmlattr>.revision", workspace.Revision());
  element.put("storageQuota", limits.storageQuota);
  element.put("currentUsage", workspace.Usage());
  element.put("syncInterval", limits.syncIntervalSeconds);
  return element;
}

// Works on a copy of the item, so marking it deleted leaves the model untouched. The flag can only
// add the mark: an item already deleted stays so when `deleted` is false. A folder gets its parent
// and write permission from the view entry, while a file reports the parent stored in the item.
Tree Element(const ServerModel& model, const ViewItem& entry, bool deleted) {
  Item item = *entry.item;
  item.deleted = item.deleted || deleted;
  if (!item.isFolder) {
    return File(item);
  }
  return Folder(model.workspaces.at(entry.workspaceId), item, entry.ParentId(), entry.writable);
}

void AddContents(const ServerModel& model, const UserView& view, const std::string& folderId,
                 Tree& element) {
  Tree files;
  Tree folders;
  // Uses add_child and not put_child because the children share one key: put_child would replace
  // the previous "file" or "folder", leaving just the last of each.
  for (const ViewItem& child : view.Children(folderId)) {
    (child.item->isFolder ? folders : files)
        .add_child(child.item->isFolder ? "folder" : "file", Element(model, child));
  }
  // Both lists are attached even when empty, so an empty folder still answers with "files" and
  // "folders".
  element.add_child("files", files);
  element.add_child("folders", folders);
}

}  // namespace XmlAnswers
}  // namespace ZEVRef
