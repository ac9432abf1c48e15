// Server-pushed options: web links, limits and policies.

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

// Link ids 0 to 8, in the order the agent maps them to its option types.
constexpr const char* kLinkPages[] = {"home",    "account", "upgrade",  "help",    "support",
                                      "privacy", "terms",   "download", "loginSSO"};

// The position in kLinkPages is the link ID, so "home" gets 0 and "account" gets 1 with a URL
// ending in "/web/account". Inserting or reordering pages shifts the IDs that follow.
void Links(ServerContext& context, ApiRequest&, httplib::Response& response) {
  Tree links;
  int id = 0;
  for (const char* page : kLinkPages) {
    Tree link;
    link.put("id", id++);
    link.put("url", context.transferBaseUrl + "/web/" + page);
    // add_child appends another "link" element each time, where put_child would replace the
    // previous one.
    links.add_child("link", link);
  }
  Tree document;
  document.add_child("systemLinksResponse.systemLinks", links);
  XmlAnswers::Send(response, document);
}

void Settings(ServerContext& context, ApiRequest&, httplib::Response& response) {
  // The lambda returns a copy of the limits, so the answer is built outside the state access yet
  // from values that belong together.
  const ServerLimits limits =
      context.state.Read([](const ServerModel& model, const BlobStore&) { return model.limits; });
  Tree document;
  // The returned reference points into the document, so the values below land directly in the
  // answer.
  Tree& workspace = document.put_child("settingsResponse.workspaceLimits", Tree());
  workspace.put("maxFileNameLength", limits.maxFileNameLength);
  workspace.put("maxFolderNameLength", limits.maxFolderNameLength);
  workspace.put("maxNumOfItemsInFolder", limits.maxNumOfItemsInFolder);
  workspace.put("maxNumOfFilesInFolder", limits.maxNumOfFilesInFolder);
  workspace.put("maxNumOfFoldersInFolder", limits.maxNumOfFoldersInFolder);
  Tree& user = document.put_child("settingsResponse.userLimits", Tree());
  user.put("maxFileSize", limits.maxFileSize);
  user.put("maxStorage", limits.storageQuota);
  XmlAnswers::Send(response, document);
}

// The account's flag decides between a fixed set of policies and an empty list. An account that no
// longer exists gets 401 from AccountOf.
void Policies(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const bool hasPolicies = context.state.Read([&](const ServerModel& model, const BlobStore&) {
    return AccountOf(model, request.email).hasPolicies;
  });
  Tree policies;
  if (hasPolicies) {
    for (int itemId : {39, 40, 47}) {
      Tree policy;
      policy.put("items.attributes.itemId", itemId);
      policy.put("items.attributes.userOverwrite", "true");
      policy.put("items.attributes.unit", "bool");
      policy.put("items.attributes.value", "0");
      policies.add_child("policy", policy);
    }
  }
  // The policies element is added even without entries, so both cases answer with the same outer
  // structure.
  Tree document;
  document.add_child("getPoliciesResponse.policies", policies);
  XmlAnswers::Send(response, document);
}

}  // namespace

void RegisterOptionRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  // The links need no token, so they can be fetched before sign-in; settings and policies require
  // one.
  router.Api("GET", "/system/links", Access::kNone, std::bind(Links, std::ref(context), _1, _2));
  router.Api("GET", "/workspace/settings", Access::kToken,
             std::bind(Settings, std::ref(context), _1, _2));
  router.Api("GET", "/policies", Access::kToken, std::bind(Policies, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
