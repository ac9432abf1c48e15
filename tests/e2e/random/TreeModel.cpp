/*
 * Keeps one map of paths per side and replays steps on these maps, so that random picks aim at
 * likely items. Apply edits the acting side through Add and Remove. Remove also notes the path in
 * the gone sets, which Pass reads to stop a deleted item from coming back out of the other side's
 * map. Pass then empties the client's own sets, so they span the time between two of its passes.
 */
#include "TreeModel.h"

#include "TreePaths.h"
#include "WorkspaceTree.h"

namespace ZEVE2E {

namespace {

template <typename Pick>
std::string AnyOf(const TreeModel::Items& items, std::mt19937_64& random, Pick pick) {
  std::vector<std::string> candidates;
  for (const auto& [path, folder] : items) {
    if (pick(folder)) {
      candidates.push_back(path);
    }
  }
  if (candidates.empty()) {
    return std::string();
  }
  // The map yields candidates in sorted order, so the same generator state picks the same path.
  // The empty case has returned above, which keeps the modulus from being zero.
  return candidates[random() % candidates.size()];
}

bool Below(const std::string& path, const std::set<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (IsAtOrBelow(path, folder)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string TreeModel::AnyFile(Actor actor, std::mt19937_64& random) const {
  return AnyOf(Of(actor), random, [](bool folder) { return !folder; });
}

std::string TreeModel::AnyFolder(Actor actor, std::mt19937_64& random) const {
  return AnyOf(Of(actor), random, [](bool folder) { return folder; });
}

void TreeModel::Remove(Actor actor, const std::string& path) {
  Items& items = sides_[Index(actor)];
  for (auto it = items.begin(); it != items.end();) {
    it = IsAtOrBelow(it->first, path) ? items.erase(it) : std::next(it);
  }
  // A deletion on the server is noted for both clients, because each takes it over at its own next
  // pass.
  if (actor == Actor::kServer) {
    goneOnServer_[Index(Actor::kA)].insert(path);
    goneOnServer_[Index(Actor::kB)].insert(path);
  } else {
    goneLocally_[Index(actor)].insert(path);
  }
}

void TreeModel::Add(Actor actor, const std::string& path, bool folder) {
  Items& items = sides_[Index(actor)];
  for (std::string parent = Parent(path); !parent.empty(); parent = Parent(parent)) {
    items[parent] = true;
  }
  items[path] = folder;
}

void TreeModel::Pass(Actor client) {
  const int c = Index(client);
  const int s = Index(Actor::kServer);
  std::set<std::string> gone = goneLocally_[c];
  gone.insert(goneOnServer_[c].begin(), goneOnServer_[c].end());
  Items merged;
  // The server comes second, so a path that is a file on one side and a folder on the other takes
  // the server's kind.
  for (const Items* side : {&sides_[c], &sides_[s]}) {
    for (const auto& [path, folder] : *side) {
      if (!Below(path, gone)) {
        merged[path] = folder;
      }
    }
  }
  // What the client deleted is gone for the other client too, once on the server.
  const int other = Index(client == Actor::kA ? Actor::kB : Actor::kA);
  goneOnServer_[other].insert(goneLocally_[c].begin(), goneLocally_[c].end());
  // Cleared only after the other client's set has taken these deletions over.
  goneLocally_[c].clear();
  goneOnServer_[c].clear();
  sides_[s] = merged;
  // Deselected folders stay in the server's map and are filtered from the client's map alone.
  Items local;
  for (const auto& [path, folder] : merged) {
    if (!Below(path, deselected_[c])) {
      local[path] = folder;
    }
  }
  sides_[c] = local;
}

void TreeModel::Apply(const Step& step) {
  const Actor a = step.actor;
  switch (step.kind) {
    case StepKind::kWrite:
    case StepKind::kTruncate:
      Add(a, step.path, false);
      break;
    case StepKind::kMakeFolder:
      Add(a, step.path, true);
      break;
    case StepKind::kDelete:
      Remove(a, step.path);
      break;
    case StepKind::kRename:
    case StepKind::kMove: {
      // Collected before Remove erases the source. Moving P/a to Q/b turns P/a/x into Q/b/x.
      Items moved;
      for (const auto& [path, folder] : sides_[Index(a)]) {
        if (IsAtOrBelow(path, step.path)) {
          moved[step.to + path.substr(step.path.size())] = folder;
        }
      }
      Remove(a, step.path);
      for (const auto& [path, folder] : moved) {
        Add(a, path, folder);
      }
      break;
    }
    case StepKind::kFileToFolder:
      Remove(a, step.path);
      Add(a, step.path, true);
      Add(a, step.to, false);
      break;
    case StepKind::kFolderToFile:
      Remove(a, step.path);
      Add(a, step.path, false);
      break;
    case StepKind::kDeselect: {
      // Erased directly, not through Remove, which would note a local deletion and make the next
      // pass drop the folder from the server too.
      Items& items = sides_[Index(a)];
      for (auto it = items.begin(); it != items.end();) {
        it = IsAtOrBelow(it->first, step.path) ? items.erase(it) : std::next(it);
      }
      deselected_[Index(a)].insert(step.path);
      break;
    }
    case StepKind::kReselect:
      deselected_[Index(a)].erase(step.path);
      break;
    case StepKind::kPass:
      Pass(a);
      break;
  }
}

}  // namespace ZEVE2E
