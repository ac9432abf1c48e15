#pragma once

#include <map>
#include <optional>
#include <string>

namespace ZEVRef {

// Remembers how the records of a keyed collection were before they changed, twice over: as the
// data folder last saw them (so that a save writes only what changed) and as the running change
// found them (so that a refused change can be put back without copying the whole collection).
// The owner calls Note before a record changes, appears or goes. Not thread-safe: the server
// state's lock guards it with the collection.
template <class Record>
class ChangeTracker {
 public:
  using Records = std::map<std::string, Record>;
  using Images = std::map<std::string, std::optional<Record>>;  // nullopt: there was none

  void Note(const Records& records, const std::string& key) {
    const bool saved = saved_.count(key) != 0;
    const bool before = !changing_ || before_.count(key) != 0;
    if (saved && before) {
      return;
    }
    const auto it = records.find(key);
    std::optional<Record> image;
    if (it != records.end()) {
      image = it->second;
    }
    if (!before) {
      before_.emplace(key, image);
    }
    if (!saved) {
      saved_.emplace(key, std::move(image));
    }
  }

  // A change starts: what it touches from here on can be put back.
  void Begin() {
    changing_ = true;
    before_.clear();
  }
  // The records noted since the last save, with what the save held of them.
  const Images& Unsaved() const { return saved_; }
  // The records noted since Begin, as they were then.
  const Images& Before() const { return before_; }
  // The data folder holds every record as it is now.
  void Saved() {
    saved_.clear();
    End();
  }
  // The running change is over (kept or put back).
  void End() {
    changing_ = false;
    before_.clear();
  }
  // Puts the records noted since Begin back as they were and ends the change.
  void RollBack(Records& records) {
    for (auto& entry : before_) {
      if (entry.second) {
        records[entry.first] = std::move(*entry.second);
      } else {
        records.erase(entry.first);
      }
    }
    End();
  }
  void Clear() {
    saved_.clear();
    End();
  }

 private:
  Images saved_;
  Images before_;
  bool changing_ = false;
};

}  // namespace ZEVRef
