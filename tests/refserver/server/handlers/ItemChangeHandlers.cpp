// Changes of the tree: folders and files created, renamed, moved and deleted, in the account's
// own workspace or in folders shared with it (where its permission allows).

#include <algorithm>

#include "handlers/FileFinalization.h"
#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "model/Sharing.h"

namespace ZEVRef {
namespace {

// The root name becomes the single top element of the answer; the property tree reads a dot in it
// as a path separator.
Tree Document(const char* root, const Tree& element) {
  Tree document;
  document.add_child(root, element);
  return document;
}

// Only the exact lower-case words pass; "True", "1" or an empty value gives 400 instead of
// counting as false.
bool ParseFlag(const std::string& text) {
  if (text == "true") {
    return true;
  }
  if (text == "false") {
    return false;
  }
  throw ApiError(400, ErrorCodes::kInvalidArgument, "expected true or false");
}

// The parent is looked up in the account's view, so it may be a folder shared from another
// account. The new folder then goes into the workspace that holds the parent, not into the
// caller's own.
void CreateFolder(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string parentId = request.args.Required("parentid");
  const std::string name = request.args.Required("name");
  const std::int64_t now = context.clock.NowSeconds();
  // The answer is built inside the callback because it reads items through pointers into the
  // model; only the finished tree leaves it.
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    const UserView view(model, request.email);
    CheckItemName(name, model.limits, true);
    const ViewItem parent = view.Folder(parentId);
    CheckWritable(parent);
    Workspace& workspace = HolderOf(model, parent);
    CheckFolderRoom(workspace, parentId, model.limits, true);
    const Item& folder = workspace.AddFolder(parentId, name, now);
    // The new folder takes its workspace and write permission from the parent, and is not the
    // mount point of a share, hence the false.
    return Document("folder", XmlAnswers::Element(model, ViewItem{parent.workspaceId, &folder,
                                                                  parent.writable, false}));
  }));
}

// The item named in the path as the account sees it; 404 when it sees none of that kind.
ViewItem ItemOf(const UserView& view, const std::string& id, bool folder) {
  const auto entry = view.Find(id);
  // The kind is part of the match: the ID of a file sent to a folder route gets the same 404 as an
  // unknown ID.
  if (!entry || entry->item->isFolder != folder) {
    throw ApiError(404, ErrorCodes::kNotFound, folder ? "no such folder" : "no such file");
  }
  return *entry;
}

// The element of an item after a change, where the account sees it.
Tree Answer(const ServerModel& model, const std::string& email, const std::string& id) {
  // Builds a fresh view instead of reusing the caller's, so that the answer shows the item as it
  // stands after the change.
  const auto entry = UserView(model, email).Find(id);
  if (!entry) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such item");
  }
  return Document(entry->item->isFolder ? "folder" : "file", XmlAnswers::Element(model, *entry));
}

// One PUT serves the rename and the requires-sign-in setting of the sharing window.
void ChangeFolder(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  // Either argument may come alone or both together; a request with neither is refused with 400.
  const auto name = request.args.Get("name");
  const auto requiresLogin = request.args.Get("requiresLogin");
  if (!name && !requiresLogin) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "nothing to change");
  }
  // Parsed before any change, so that a bad flag changes nothing.
  const bool setFlag = requiresLogin.has_value();
  // The short circuit keeps an absent optional from being dereferenced. Without the argument the
  // flag is false, and setFlag keeps that value from being applied.
  const bool flag = setFlag && ParseFlag(*requiresLogin);
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    const ViewItem folder = ItemOf(UserView(model, request.email), request.Capture(0), true);
    CheckWritable(folder);
    Workspace& workspace = HolderOf(model, folder);
    if (name) {
      CheckItemName(*name, model.limits, true);
      workspace.Rename(folder.item->id, *name, now);
    }
    // A flag equal to the stored one is skipped, so a participant who sends the current value
    // along with a new name is not refused, and the folder is not touched for it.
    if (setFlag && flag != folder.item->requiresLogin) {
      // The owner is the account whose own workspace holds the folder; write permission on a share
      // is not enough here.
      if (folder.workspaceId != AccountOf(model, request.email).workspaceId) {
        throw ApiError(403, ErrorCodes::kNotOwner, "only the owner changes the sharing settings");
      }
      workspace.TouchFolder(folder.item->id, now).requiresLogin = flag;
    }
    return Answer(model, request.email, folder.item->id);
  }));
}

// Serves both kinds, chosen by the last argument, which the route registration binds. The item and
// its new parent must both be writable, since a move changes the two of them.
void MoveItem(ServerContext& context, ApiRequest& request, httplib::Response& response,
              bool folder) {
  const std::string parentId = request.args.Required("parentid");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    const UserView view(model, request.email);
    const ViewItem item = ItemOf(view, request.Capture(0), folder);
    const ViewItem parent = view.Folder(parentId);
    CheckWritable(item);
    CheckWritable(parent);
    // A shared folder stays at the top of a participant's workspace, and items do not travel
    // between workspaces.
    if (item.mountRoot || item.workspaceId != parent.workspaceId) {
      throw ApiError(403, ErrorCodes::kReadOnly, "the item cannot move there");
    }
    Workspace& workspace = HolderOf(model, item);
    // An item already in the target folder is part of its count. Without this test, moving a file
    // to the parent it already has would fail in a folder that is exactly full.
    if (item.item->parentId != parentId) {
      CheckFolderRoom(workspace, parentId, model.limits, folder);
    }
    workspace.Move(item.item->id, parentId, now);
    return Answer(model, request.email, item.item->id);
  }));
}

// A delete has two meanings. On the mount point of a share it ends the caller's participation; on
// anything else it removes the item and its stored content from the workspace that holds it.
void DeleteItem(ServerContext& context, ApiRequest& request, httplib::Response& response,
                bool folder) {
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    const ViewItem item = ItemOf(UserView(model, request.email), request.Capture(0), folder);
    Workspace& workspace = HolderOf(model, item);
    // A copy, because the ID is still needed after the item has been removed or touched.
    const std::string id = item.item->id;
    // Tested before the write permission, so that a participant with read-only access can still
    // leave the share.
    if (item.mountRoot) {
      // A participant deleting a shared folder leaves the share; the owner's folder stays.
      Tree answer = Document("folder", XmlAnswers::Element(model, item, true));
      // Taken from the account record, so the share and the participant list are both searched
      // with the stored address.
      const std::string email = AccountOf(model, request.email).email;
      Sharing::Withdraw(model, workspace, id, email);
      // The participant entry goes after the withdrawal, and touching the folder records the time
      // of the change on the owner's side.
      auto& participants = workspace.TouchFolder(id, now).participants;
      participants.erase(std::remove_if(participants.begin(), participants.end(),
                                        [&](const Participant& participant) {
                                          return UserDirectory::SameAddress(participant.email,
                                                                            email);
                                        }),
                         participants.end());
      return answer;
    }
    CheckWritable(item);
    // Remove hands back the blobs the removed item leaves behind; they are deleted here because
    // the workspace itself does not reach the blob store.
    for (const std::string& blob : workspace.Remove(id, now)) {
      blobs.Remove(blob);
    }
    // The item is gone from the normal lookup by now, so FindAny fetches its deleted entry for the
    // answer.
    Tree answer = Document(
        folder ? "folder" : "file",
        XmlAnswers::Element(
            model, ViewItem{item.workspaceId, workspace.FindAny(id), item.writable, false}));
    // Trims the remembered deletions to the configured number. It comes after the answer is built,
    // since trimming could drop the very entry the answer reads.
    workspace.ForgetDeletions(model.limits.keptDeletions);
    return answer;
  }));
}

// The view lookup, the permission and the name are all checked before the rename, so a refused
// request leaves the file as it was. The rename runs in the holder's workspace, which lets a
// participant with write access rename a shared file.
void RenameFile(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string name = request.args.Required("name");
  const std::int64_t now = context.clock.NowSeconds();
  XmlAnswers::Send(response, context.state.Mutate([&](ServerModel& model, BlobStore&) {
    const ViewItem file = ItemOf(UserView(model, request.email), request.Capture(0), false);
    CheckWritable(file);
    CheckItemName(name, model.limits, false);
    HolderOf(model, file).Rename(file.item->id, name, now);
    return Answer(model, request.email, file.item->id);
  }));
}

// The same PUT renames a file or, with an upload batch, finalises its new content.
void ChangeFile(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  // The mere presence of the batch decides, and a name sent with it is not read here.
  if (request.args.Has("externalId")) {
    FinalizeFileUpdate(context, request, response);
  } else {
    RenameFile(context, request, response);
  }
}

}  // namespace

// The item ID is capture 0 in each pattern with an ID. It matches letters and digits only, so it
// cannot run across a slash into "/parent". The context is bound with std::ref because std::bind
// would otherwise store a copy, and changes must reach the shared state.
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
