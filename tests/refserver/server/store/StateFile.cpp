/*
 * Fills a ServerModel from an XML index in a single pass: the file is parsed into a property tree,
 * then accounts, workspaces and upload slots are copied out of it in that order. Load drives the
 * pass and uses LoadItem for the entries of a workspace and GetSigned for signed numbers. Nothing
 * is written back, and the only state kept is the path. A required value that is missing or
 * malformed ends the whole load with an exception, leaving in the model whatever was added before
 * it.
 */
#include "store/StateFile.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <filesystem>
#include <stdexcept>

namespace ZEVRef {
namespace pt = boost::property_tree;
namespace {

constexpr int kStateFileVersion = 1;

// Signed numbers are read as text: the property tree's own signed conversion trips a false
// uninitialised-value warning of the compiler.
std::int64_t GetSigned(const pt::ptree& node, const std::string& path) {
  // Read outside the try block, so a missing node leaves as the property tree's own exception,
  // which Load rewraps with the file path.
  const std::string text = node.get<std::string>(path);
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    // stoll stops at the first character it cannot use, so the count is compared with the length:
    // "12x" gives used = 2 against a size of 3 and is refused.
    if (used == text.size()) {
      return value;
    }
  } catch (const std::exception&) {
  }
  // Reached by trailing text and also by empty, non-numeric or out-of-range text, whose stoll
  // exceptions are swallowed above.
  throw std::runtime_error("not a number at " + path + ": " + text);
}

// Values fetched without a default are required and throw when absent. Those with a default also
// fall back to it when their text does not convert, so a bad optional number reads as 0 instead of
// failing the load.
Item LoadItem(const pt::ptree& node) {
  Item item;
  item.id = node.get<std::string>("id");
  item.isFolder = node.get<bool>("folder");
  item.name = node.get<std::string>("name");
  item.parentId = node.get<std::string>("parent");
  item.revision = node.get<std::uint64_t>("revision");
  item.changedAt = node.get<std::uint64_t>("changedAt");
  item.deleted = node.get<bool>("deleted");
  item.createdOn = GetSigned(node, "createdOn");
  item.updatedOn = GetSigned(node, "updatedOn");
  item.size = node.get<std::uint64_t>("size");
  item.md5 = node.get<std::string>("md5", "");
  item.blobId = node.get<std::string>("blob", "");
  item.universalId = node.get<std::string>("universalId", "");
  item.clientCreateMs = node.get<std::uint64_t>("clientCreateMs", 0);
  item.clientUpdateMs = node.get<std::uint64_t>("clientUpdateMs", 0);
  item.requiresLogin = node.get<bool>("requiresLogin", false);
  item.isPublic = node.get<bool>("public", false);
  item.esign = node.get<bool>("esign", false);
  // Participants are repeated nodes beside the plain fields, not in a list of their own, so the
  // children are filtered by tag; their file order is kept.
  for (const auto& child : node) {
    if (child.first == "participant") {
      Participant participant;
      participant.id = child.second.get<std::string>("id");
      participant.email = child.second.get<std::string>("email");
      participant.canWrite = child.second.get<bool>("canWrite");
      participant.status = child.second.get<std::string>("status", "INVITED");
      participant.message = child.second.get<std::string>("message", "");
      item.participants.push_back(participant);
    }
  }
  return item;
}

}  // namespace

StateFile::StateFile(std::string dataDir) : path_(dataDir + "/index.xml") {}

bool StateFile::Load(ServerModel& model) const {
  if (!std::filesystem::exists(path_)) {
    return false;
  }
  try {
    pt::ptree root;
    pt::read_xml(path_, root);
    const pt::ptree& state = root.get_child("refserver");
    // The property tree keeps XML attributes under the special child "<xmlattr>". The version is
    // checked before anything is put into the model.
    if (GetSigned(state, "<xmlattr>.version") != kStateFileVersion) {
      throw std::runtime_error("unknown format version");
    }
    model.nextWorkspaceNumber = state.get<std::uint64_t>("nextWorkspace");
    // get_child throws when the section is absent, so an index without accounts still needs an
    // empty "users" element; the same holds for "workspaces" and "uploads".
    for (const auto& node : state.get_child("users")) {
      const pt::ptree& u = node.second;
      UserAccount account;
      account.email = u.get<std::string>("email");
      account.name = u.get<std::string>("name", "");
      account.accountId = u.get<std::string>("accountId");
      account.workspaceId = u.get<std::string>("workspaceId");
      account.passwordHash = u.get<std::string>("passwordHash", "");
      account.samlHash = u.get<std::string>("samlHash", "");
      account.upgradable = u.get<bool>("upgradable", true);
      account.hasPolicies = u.get<bool>("hasPolicies", false);
      model.users.Add(account);
    }
    for (const auto& node : state.get_child("workspaces")) {
      const pt::ptree& w = node.second;
      Workspace workspace(w.get<std::string>("id"), w.get<std::string>("owner"));
      // Items, mounts and foreign changes may come mixed in any order, so they are collected first
      // and handed to Restore together with the revisions.
      std::vector<Item> items;
      std::vector<Mount> mounts;
      std::map<std::string, ForeignChange> foreign;
      for (const auto& child : w) {
        if (child.first == "item") {
          items.push_back(LoadItem(child.second));
        } else if (child.first == "mount") {
          mounts.push_back(Mount{child.second.get<std::string>("folder"),
                                 child.second.get<std::string>("owner"),
                                 child.second.get<bool>("deleted")});
        } else if (child.first == "foreign") {
          // A repeated id overwrites the earlier entry: the last one in the file wins.
          foreign[child.second.get<std::string>("id")] = ForeignChange{
              child.second.get<std::string>("owner"), child.second.get<std::uint64_t>("revision")};
        }
      }
      workspace.Restore(w.get<std::uint64_t>("revision"), w.get<std::uint64_t>("oldest"),
                        std::move(items), std::move(mounts), std::move(foreign));
      // std::move is only a cast, so Id() is still read from the intact workspace before the
      // assignment moves it.
      model.workspaces[workspace.Id()] = std::move(workspace);
    }
    for (const auto& node : state.get_child("uploads")) {
      const pt::ptree& b = node.second;
      UploadBatch batch;
      batch.id = b.get<std::string>("id");
      batch.ownerEmail = b.get<std::string>("owner");
      batch.workspaceId = b.get<std::string>("workspace");
      batch.folderId = b.get<std::string>("folder");
      batch.name = b.get<std::string>("name");
      batch.declaredSize = b.get<std::uint64_t>("size");
      batch.finished = b.get<bool>("finished");
      batch.lastActivity = GetSigned(b, "lastActivity");
      model.uploads.Create(batch);
    }
  } catch (const pt::ptree_error& e) {
    // Turns parse errors, missing nodes and failed conversions into the one exception type the
    // callers expect, with the file named.
    throw std::runtime_error("unreadable index " + path_ + ": " + e.what());
  }
  return true;
}

}  // namespace ZEVRef
