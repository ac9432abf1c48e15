// Changes of the tree: folders and files created, renamed, moved and deleted.

#include "handlers/FileFinalization.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

constexpr const char* kId = "([A-Za-z0-9]+)";

Tree Document(const char* root, const Tree& element) {
  Tree document;
  document.add_child(root, element);
  return document;
}

bool ParseFlag(const std::string& text) {
  if (text == "true") {
    return true;
  }
  if (text == "false") {
    return false;
  }
  throw ApiError(400, ErrorCodes::kInvalidArgument, "expected true or false");
}

void CreateFolder(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string parentId = request.args.Required("parentid");
  const std::string name = request.args.Required("name");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    CheckItemName(name, model.limits, true);
    if (!workspace.IsFolder(parentId)) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
    }
    CheckFolderRoom(workspace, parentId, model.limits, true);
    const Item& folder = workspace.AddFolder(parentId, name, now);
    return Document("folder", XmlAnswers::Folder(workspace, folder));
  }));
}

// One PUT serves the rename and the requires-sign-in setting of the sharing window.
void ChangeFolder(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const auto name = request.args.Get("name");
  const auto requiresLogin = request.args.Get("requiresLogin");
  if (!name && !requiresLogin) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "nothing to change");
  }
  // Parsed before any change, so that a bad flag changes nothing.
  const bool setFlag = requiresLogin.has_value();
  const bool flag = setFlag && ParseFlag(*requiresLogin);
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item* folder = workspace.Find(request.Capture(0));
    if (folder == nullptr || !folder->isFolder) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
    }
    if (name) {
      CheckItemName(*name, model.limits, true);
      workspace.Rename(folder->id, *name, now);
    }
    if (setFlag && flag != folder->requiresLogin) {
      workspace.TouchFolder(folder->id, now).requiresLogin = flag;
    }
    return Document("folder", XmlAnswers::Folder(workspace, *folder));
  }));
}

void MoveItem(ServerContext& context, ApiRequest& request, httplib::Response& response,
              bool folder) {
  const std::string parentId = request.args.Required("parentid");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item* item = workspace.Find(request.Capture(0));
    if (item == nullptr || item->isFolder != folder) {
      throw ApiError(404, ErrorCodes::kNotFound, folder ? "no such folder" : "no such file");
    }
    if (!workspace.IsFolder(parentId)) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such destination folder");
    }
    if (item->parentId != parentId) {
      CheckFolderRoom(workspace, parentId, model.limits, folder);
    }
    const Item& moved = workspace.Move(item->id, parentId, now);
    return folder ? Document("folder", XmlAnswers::Folder(workspace, moved))
                  : Document("file", XmlAnswers::File(moved));
  }));
}

void DeleteItem(ServerContext& context, ApiRequest& request, httplib::Response& response,
                bool folder) {
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item* item = workspace.Find(request.Capture(0));
    if (item == nullptr || item->isFolder != folder) {
      throw ApiError(404, ErrorCodes::kNotFound, folder ? "no such folder" : "no such file");
    }
    const std::string id = item->id;
    for (const std::string& blob : workspace.Remove(id, now)) {
      blobs.Remove(blob);
    }
    const Item& tombstone = *workspace.FindAny(id);
    Tree answer = folder ? Document("folder", XmlAnswers::Folder(workspace, tombstone))
                         : Document("file", XmlAnswers::File(tombstone));
    workspace.ForgetDeletions(model.limits.keptDeletions);
    return answer;
  }));
}

void RenameFile(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string name = request.args.Required("name");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    Workspace& workspace = WorkspaceOf(model, request.email);
    const Item* file = workspace.Find(request.Capture(0));
    if (file == nullptr || file->isFolder) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such file");
    }
    CheckItemName(name, model.limits, false);
    return Document("file", XmlAnswers::File(workspace.Rename(file->id, name, now)));
  }));
}

// The same PUT renames a file or, with an upload batch, finalises its new content.
void ChangeFile(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  if (request.args.Has("externalId")) {
    FinalizeFileUpdate(context, request, response);
  } else {
    RenameFile(context, request, response);
  }
}

}  // namespace

void RegisterItemChangeRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  const std::string folder = std::string("/folders/") + kId;
  const std::string file = std::string("/files/") + kId;
  router.Api("POST", "/folders/?", Access::kToken,
             std::bind(CreateFolder, std::ref(context), _1, _2));
  router.Api("PUT", folder, Access::kToken, std::bind(ChangeFolder, std::ref(context), _1, _2));
  router.Api("PUT", folder + "/parent", Access::kToken,
             std::bind(MoveItem, std::ref(context), _1, _2, true));
  router.Api("DELETE", folder, Access::kToken,
             std::bind(DeleteItem, std::ref(context), _1, _2, true));
  router.Api("PUT", file, Access::kToken, std::bind(ChangeFile, std::ref(context), _1, _2));
  router.Api("PUT", file + "/parent", Access::kToken,
             std::bind(MoveItem, std::ref(context), _1, _2, false));
  router.Api("DELETE", file, Access::kToken,
             std::bind(DeleteItem, std::ref(context), _1, _2, false));
}

}  // namespace ZEVRef
