// Reads of the tree: the workspace snapshot, folder contents, change lists, the complete view.

#include <map>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

constexpr const char* kId = "([A-Za-z0-9]+)";

void Snapshot(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const Workspace& workspace = WorkspaceOf(model, request.email);
    Tree element = XmlAnswers::WorkspaceHead(workspace, model.limits);
    XmlAnswers::AddContents(workspace, Workspace::kRootId, element);
    Tree root;
    root.add_child("workspace", element);
    return root;
  });
  XmlAnswers::Send(response, document);
}

void FolderContents(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const Workspace& workspace = WorkspaceOf(model, request.email);
    const Item* folder = workspace.Find(request.Capture(0));
    if (folder == nullptr || !folder->isFolder) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
    }
    Tree element = XmlAnswers::Folder(workspace, *folder);
    XmlAnswers::AddContents(workspace, folder->id, element);
    Tree root;
    root.add_child("folder", element);
    return root;
  });
  XmlAnswers::Send(response, document);
}

// Builds the nested change list: every changed item sits inside the elements of all its
// ancestors, so the agent can place it without another request.
class ChangeTree {
 public:
  ChangeTree(const Workspace& workspace, Tree& root) : workspace_(workspace), root_(root) {}

  void Add(const Item& item) {
    if (item.isFolder) {
      NodeFor(item.id);
    } else {
      Container(NodeFor(item.parentId), "files").add_child("file", XmlAnswers::File(item));
    }
  }

 private:
  static Tree& Container(Tree& node, const char* name) {
    auto existing = node.get_child_optional(name);
    return existing ? *existing : node.add_child(name, Tree());
  }

  Tree& NodeFor(const std::string& folderId, int depth = 0) {
    const Item* folder = workspace_.FindAny(folderId);
    // The root, a forgotten tombstone's parent, or a runaway chain all land at the top.
    if (folderId == Workspace::kRootId || folder == nullptr || depth > 10000) {
      return root_;
    }
    const auto known = nodes_.find(folderId);
    if (known != nodes_.end()) {
      return *known->second;
    }
    Tree& parent = NodeFor(folder->parentId, depth + 1);
    Tree& node =
        Container(parent, "folders").add_child("folder", XmlAnswers::Folder(workspace_, *folder));
    nodes_[folderId] = &node;
    return node;
  }

  const Workspace& workspace_;
  Tree& root_;
  std::map<std::string, Tree*> nodes_;  // ptree children are node-based: the pointers stay valid
};

void Changes(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string from = request.args.Required("fromRevision");
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const Workspace& workspace = WorkspaceOf(model, request.email);
    const bool known = !from.empty() && from.size() <= 20 &&
                       from.find_first_not_of("0123456789") == std::string::npos;
    const std::uint64_t revision = known ? FormArgs::ToUnsigned(from, "fromRevision") : 0;
    // 500 makes the agent fall back to a full snapshot at once.
    if (!known || revision > workspace.Revision() || revision < workspace.OldestRevision()) {
      throw ApiError(500, ErrorCodes::kUnknownRevision, "unknown or expired revision");
    }
    Tree root;
    if (revision == workspace.Revision()) {
      return root;
    }
    Tree element = XmlAnswers::WorkspaceHead(workspace, model.limits);
    ChangeTree tree(workspace, element);
    for (const Item* item : workspace.ChangedSince(revision)) {
      tree.Add(*item);
    }
    root.add_child("workspaceResponse.workspace", element);
    return root;
  });
  if (document.empty()) {
    response.status = 304;
    return;
  }
  XmlAnswers::Send(response, document);
}

void AddFolderTree(const Workspace& workspace, const std::string& folderId, Tree& element) {
  Tree folders;
  for (const Item* child : workspace.Children(folderId)) {
    if (child->isFolder) {
      Tree entry = XmlAnswers::Folder(workspace, *child);
      AddFolderTree(workspace, child->id, entry);
      folders.add_child("folder", entry);
    }
  }
  element.add_child("folders", folders);
}

void CompleteView(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const Workspace& workspace = WorkspaceOf(model, request.email);
    Tree element;
    element.put("<xmlattr>.id", Workspace::kRootId);
    element.put("<xmlattr>.revision", workspace.Revision());
    element.put("name", "Tarnwick");
    element.put("writeable", "true");
    element.put("type", "private");
    element.put("size", workspace.Usage());
    AddFolderTree(workspace, Workspace::kRootId, element);
    Tree root;
    root.add_child("folder", element);
    return root;
  });
  XmlAnswers::Send(response, document);
}

}  // namespace

void RegisterWorkspaceReadRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("GET", "/workspace", Access::kToken, std::bind(Snapshot, std::ref(context), _1, _2));
  router.Api("GET", std::string("/folders/") + kId + "/contents", Access::kToken,
             std::bind(FolderContents, std::ref(context), _1, _2));
  router.Api("GET", "/a2/workspace/changes", Access::kToken,
             std::bind(Changes, std::ref(context), _1, _2));
  router.Api("GET", "/workspace/completeView", Access::kToken,
             std::bind(CompleteView, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
