#include "store/StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/TextRules.h"

namespace ZEVRef {
namespace pt = boost::property_tree;
namespace {

constexpr int kFormatVersion = 1;

// Every text goes through here: the index never holds a text its reader would refuse (a NUL ends
// the document early, control characters and broken UTF-8 make it unreadable).
void Put(pt::ptree& node, const std::string& key, const std::string& text) {
  if (!TextRules::IsStorable(text)) {
    throw std::runtime_error("refusing to write an unreadable text under " + key);
  }
  node.put(key, text);
}

// Signed numbers are read as text: the property tree's own signed conversion trips a false
// uninitialised-value warning of the compiler.
std::int64_t GetSigned(const pt::ptree& node, const std::string& path) {
  const std::string text = node.get<std::string>(path);
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used == text.size()) {
      return value;
    }
  } catch (const std::exception&) {
  }
  throw std::runtime_error("not a number at " + path + ": " + text);
}

pt::ptree SaveItem(const Item& item) {
  pt::ptree node;
  Put(node, "id", item.id);
  node.put("folder", item.isFolder);
  Put(node, "name", item.name);
  Put(node, "parent", item.parentId);
  node.put("revision", item.revision);
  node.put("changedAt", item.changedAt);
  node.put("deleted", item.deleted);
  node.put("createdOn", item.createdOn);
  node.put("updatedOn", item.updatedOn);
  node.put("size", item.size);
  Put(node, "md5", item.md5);
  Put(node, "blob", item.blobId);
  Put(node, "universalId", item.universalId);
  node.put("clientCreateMs", item.clientCreateMs);
  node.put("clientUpdateMs", item.clientUpdateMs);
  node.put("requiresLogin", item.requiresLogin);
  node.put("public", item.isPublic);
  node.put("esign", item.esign);
  for (const Participant& participant : item.participants) {
    pt::ptree p;
    Put(p, "id", participant.id);
    Put(p, "email", participant.email);
    p.put("canWrite", participant.canWrite);
    Put(p, "status", participant.status);
    Put(p, "message", participant.message);
    node.add_child("participant", p);
  }
  return node;
}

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

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

StateFile::StateFile(std::string dataDir)
    : dataDir_(std::move(dataDir)), path_(dataDir_ + "/index.xml") {}

bool StateFile::Load(ServerModel& model) const {
  if (!std::filesystem::exists(path_)) {
    return false;
  }
  try {
    pt::ptree root;
    pt::read_xml(path_, root);
    const pt::ptree& state = root.get_child("refserver");
    if (GetSigned(state, "<xmlattr>.version") != kFormatVersion) {
      throw std::runtime_error("unknown format version");
    }
    model.nextWorkspaceNumber = state.get<std::uint64_t>("nextWorkspace");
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
          foreign[child.second.get<std::string>("id")] = ForeignChange{
              child.second.get<std::string>("owner"), child.second.get<std::uint64_t>("revision")};
        }
      }
      workspace.Restore(w.get<std::uint64_t>("revision"), w.get<std::uint64_t>("oldest"),
                        std::move(items), std::move(mounts), std::move(foreign));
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
    throw std::runtime_error("unreadable index " + path_ + ": " + e.what());
  }
  return true;
}

void StateFile::Save(const ServerModel& model) const {
  pt::ptree state;
  state.put("<xmlattr>.version", kFormatVersion);
  state.put("nextWorkspace", model.nextWorkspaceNumber);
  pt::ptree& users = state.put_child("users", pt::ptree());
  for (const auto& entry : model.users.All()) {
    const UserAccount& account = entry.second;
    pt::ptree u;
    Put(u, "email", account.email);
    Put(u, "name", account.name);
    Put(u, "accountId", account.accountId);
    Put(u, "workspaceId", account.workspaceId);
    Put(u, "passwordHash", account.passwordHash);
    Put(u, "samlHash", account.samlHash);
    u.put("upgradable", account.upgradable);
    u.put("hasPolicies", account.hasPolicies);
    users.add_child("user", u);
  }
  pt::ptree& workspaces = state.put_child("workspaces", pt::ptree());
  for (const auto& entry : model.workspaces) {
    const Workspace& workspace = entry.second;
    pt::ptree w;
    Put(w, "id", workspace.Id());
    Put(w, "owner", workspace.OwnerEmail());
    w.put("revision", workspace.Revision());
    w.put("oldest", workspace.OldestRevision());
    for (const auto& item : workspace.Items()) {
      w.add_child("item", SaveItem(item.second));
    }
    for (const auto& mount : workspace.Mounts()) {
      pt::ptree m;
      Put(m, "folder", mount.second.folderId);
      Put(m, "owner", mount.second.ownerWorkspaceId);
      m.put("deleted", mount.second.deleted);
      w.add_child("mount", m);
    }
    for (const auto& change : workspace.ForeignChanges()) {
      pt::ptree c;
      Put(c, "id", change.first);
      Put(c, "owner", change.second.ownerWorkspaceId);
      c.put("revision", change.second.revision);
      w.add_child("foreign", c);
    }
    workspaces.add_child("workspace", w);
  }
  pt::ptree& uploads = state.put_child("uploads", pt::ptree());
  for (const auto& entry : model.uploads.All()) {
    const UploadBatch& batch = entry.second;
    pt::ptree b;
    Put(b, "id", batch.id);
    Put(b, "owner", batch.ownerEmail);
    Put(b, "workspace", batch.workspaceId);
    Put(b, "folder", batch.folderId);
    Put(b, "name", batch.name);
    b.put("size", batch.declaredSize);
    b.put("finished", batch.finished);
    b.put("lastActivity", batch.lastActivity);
    uploads.add_child("upload", b);
  }
  pt::ptree root;
  root.add_child("refserver", state);
  std::ostringstream text;
  pt::write_xml(text, root);

  const std::string temporary = path_ + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
  }
  try {
    WriteAll(fd, text.str(), temporary);
    if (::fsync(fd) != 0) {
      throw std::runtime_error("cannot flush " + temporary + ": " + std::strerror(errno));
    }
  } catch (...) {
    ::close(fd);
    // A half-written copy would only take the space that is missing already.
    ::unlink(temporary.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error("cannot replace " + path_ + ": " + std::strerror(errno));
  }
  const int dir = ::open(dataDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace ZEVRef
