// Reads of the tree: the workspace snapshot, folder contents, change lists, the complete view.

#include <map>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"
#include "model/UserView.h"

namespace ZEVRef {
namespace {

// Answers reads of an account's tree with XML built from a UserView of the model. Each handler
// builds its whole document inside one Read call and sends it afterwards. Snapshot and
// FolderContents leave the listing to XmlAnswers::AddContents, and CompleteView walks the folders
// recursively. Changes feeds the items changed since a revision into a ChangeTree, which nests
// them below their ancestors.
void Snapshot(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserView view(model, request.email);
    Tree element = XmlAnswers::WorkspaceHead(view.Own(), model.limits);
    XmlAnswers::AddContents(model, view, Workspace::kRootId, element);
    Tree root;
    root.add_child("workspace", element);
    return root;
  });
  XmlAnswers::Send(response, document);
}

void FolderContents(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserView view(model, request.email);
    const ViewItem folder = view.Folder(request.Capture(0));
    // The view can return an entry without an item, and the lines below dereference it.
    if (folder.item == nullptr) {
      throw ApiError(404, ErrorCodes::kNotFound, "no such folder");
    }
    Tree element = XmlAnswers::Element(model, folder);
    XmlAnswers::AddContents(model, view, folder.item->id, element);
    Tree root;
    root.add_child("folder", element);
    return root;
  });
  XmlAnswers::Send(response, document);
}

// Builds the nested change list: every changed item sits inside the elements of all its
// ancestors, so the agent can place it without another request. An item the account no longer
// sees is reported deleted at the top.
class ChangeTree {
 public:
  // Keeps references to all three arguments, so they must outlive the tree. Elements are added
  // straight into root.
  ChangeTree(const ServerModel& model, const UserView& view, Tree& root)
      : model_(model), view_(view), root_(root) {}

  void Add(const ViewChange& change) {
    const ViewItem& entry = change.entry;
    if (!change.visible) {
      // Placed at the top without looking at parents. The last argument marks the element as
      // deleted.
      Container(root_, entry.item->isFolder ? "folders" : "files")
          .add_child(entry.item->isFolder ? "folder" : "file",
                     XmlAnswers::Element(model_, entry, true));
    } else if (entry.item->isFolder) {
      // Called for its effect: it creates the folder's element, or does nothing if the folder was
      // already placed as an ancestor of an earlier change.
      NodeFor(entry);
    } else {
      Container(ParentNode(entry), "files").add_child("file", XmlAnswers::Element(model_, entry));
    }
  }

 private:
  // Returns the existing child of that name, so siblings share one "folders" or "files" element
  // instead of getting one each.
  static Tree& Container(Tree& node, const char* name) {
    auto existing = node.get_child_optional(name);
    return existing ? *existing : node.add_child(name, Tree());
  }

  // The root, a forgotten tombstone's parent, or a runaway chain all land at the top.
  Tree& ParentNode(const ViewItem& entry, int depth = 0) {
    const std::string parentId = entry.ParentId();
    if (parentId == Workspace::kRootId || depth > 10000) {
      return root_;
    }
    // Climbs one level, within the entry's own workspace. The growing depth is what ends a
    // circular chain, because nodes_ learns of a folder only after its parents are built.
    const auto parent = view_.Locate(entry.workspaceId, parentId);
    return parent ? NodeFor(*parent, depth + 1) : root_;
  }

  // Builds missing ancestors from the top down and each folder once. For a changed file in A/B,
  // the call for B first calls itself for A; A is added to the root, B inside A, and the file then
  // goes into B. A later change in A finds the same element.
  Tree& NodeFor(const ViewItem& folder, int depth = 0) {
    const auto known = nodes_.find(folder.item->id);
    if (known != nodes_.end()) {
      return *known->second;
    }
    Tree& node = Container(ParentNode(folder, depth), "folders")
                     .add_child("folder", XmlAnswers::Element(model_, folder));
    // add_child stores a copy and returns a reference to it, so this is the address inside the
    // tree, where children can still be added.
    nodes_[folder.item->id] = &node;
    return node;
  }

  const ServerModel& model_;
  const UserView& view_;
  Tree& root_;
  std::map<std::string, Tree*> nodes_;  // ptree children are node-based: the pointers stay valid
};

void Changes(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const std::string from = request.args.Required("fromRevision");
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserView view(model, request.email);
    const Workspace& workspace = view.Own();
    // Checked before conversion so that text that is not a number gets the 500 below. The largest
    // 64-bit value, 18446744073709551615, has 20 digits.
    const bool known = !from.empty() && from.size() <= 20 &&
                       from.find_first_not_of("0123456789") == std::string::npos;
    const std::uint64_t revision = known ? FormArgs::ToUnsigned(from, "fromRevision") : 0;
    // 500 makes the agent fall back to a full snapshot at once.
    if (!known || revision > workspace.Revision() || revision < workspace.OldestRevision()) {
      throw ApiError(500, ErrorCodes::kUnknownRevision, "unknown or expired revision");
    }
    Tree root;
    // The empty tree is the sign for "nothing new" and becomes the 304 after Read.
    if (revision == workspace.Revision()) {
      return root;
    }
    Tree element = XmlAnswers::WorkspaceHead(workspace, model.limits);
    ChangeTree tree(model, view, element);
    for (const ViewChange& change : view.ChangedSince(revision)) {
      tree.Add(change);
    }
    // add_child copies element, so every change has to be in it by now. The document is no longer
    // empty from here on, even if the view listed no changes.
    root.add_child("workspaceResponse.workspace", element);
    return root;
  });
  if (document.empty()) {
    response.status = 304;
    return;
  }
  XmlAnswers::Send(response, document);
}

// Adds folders only and skips files. Each entry is filled by the recursion before it is copied
// into its parent's list; a folder without subfolders still gets an empty "folders" element.
void AddFolderTree(const ServerModel& model, const UserView& view, const std::string& folderId,
                   Tree& element) {
  Tree folders;
  for (const ViewItem& child : view.Children(folderId)) {
    if (child.item->isFolder) {
      Tree entry = XmlAnswers::Element(model, child);
      AddFolderTree(model, view, child.item->id, entry);
      folders.add_child("folder", entry);
    }
  }
  element.add_child("folders", folders);
}

void CompleteView(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const Tree document = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    const UserView view(model, request.email);
    const Workspace& workspace = view.Own();
    Tree element;
    // The root's element is written by hand here, while the folders below it come from
    // XmlAnswers::Element. Keys under <xmlattr> become XML attributes, the others child elements.
    element.put("<xmlattr>.id", Workspace::kRootId);
    element.put("<xmlattr>.revision", workspace.Revision());
    element.put("name", "Tarnwick");
    element.put("writeable", "true");
    element.put("type", "private");
    element.put("size", workspace.Usage());
    AddFolderTree(model, view, Workspace::kRootId, element);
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
  // kId supplies the capture that FolderContents reads as Capture(0).
  router.Api("GET", std::string("/folders/") + kId + "/contents", Access::kToken,
             std::bind(FolderContents, std::ref(context), _1, _2));
  router.Api("GET", "/a2/workspace/changes", Access::kToken,
             std::bind(Changes, std::ref(context), _1, _2));
  router.Api("GET", "/workspace/completeView", Access::kToken,
             std::bind(CompleteView, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
