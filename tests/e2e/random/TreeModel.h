#pragma once

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "History.h"

namespace ZEVE2E {

// What the generator believes each side holds: a guess good enough to aim steps at items that
// probably exist. The run checks every step against the real side and passes over a step whose
// item is not there, so the guess needs no rigour.
// Not thread-safe.
class TreeModel {
 public:
  // Paths of one side: true for a folder.
  using Items = std::map<std::string, bool>;

  const Items& Of(Actor actor) const { return sides_[Index(actor)]; }
  const std::set<std::string>& Deselected(Actor client) const { return deselected_[Index(client)]; }

  // Records a step's effect on its side (a pass merges the client and the server).
  void Apply(const Step& step);

  // A random file or folder of a side; empty when it has none.
  std::string AnyFile(Actor actor, std::mt19937_64& random) const;
  std::string AnyFolder(Actor actor, std::mt19937_64& random) const;

 private:
  static int Index(Actor actor) { return static_cast<int>(actor); }
  void Remove(Actor actor, const std::string& path);
  void Add(Actor actor, const std::string& path, bool folder);
  void Pass(Actor client);

  Items sides_[3];
  std::set<std::string> deselected_[3];
  // Paths gone from a client's disk, or from the server, since the client's last pass.
  std::set<std::string> goneLocally_[3];
  std::set<std::string> goneOnServer_[3];
};

}  // namespace ZEVE2E
