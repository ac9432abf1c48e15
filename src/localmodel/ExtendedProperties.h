#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ZEV {

// The open name-to-text attributes of a file or folder record, iterated in
// ascending key order. A plain value: copies share nothing; no locking.
//
// Keys are looked up without building a text for them, and a key already
// present keeps its node: records are read by the thousand on every pass and
// each read sets every property of a record made with defaults.
class ExtendedProperties {
 public:
  // Empty when the key is absent; the map is not changed.
  std::wstring Get(std::wstring_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::wstring() : it->second;
  }
  // Whether the key holds exactly this text; absent counts as empty.
  bool Holds(std::wstring_view key, std::wstring_view value) const {
    const auto it = values_.find(key);
    return it == values_.end() ? value.empty() : it->second == value;
  }
  void Set(std::wstring_view key, std::wstring value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
      it->second = std::move(value);
    } else {
      values_.emplace(std::wstring(key), std::move(value));
    }
  }
  // All keys, ascending.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    names.reserve(values_.size());
    for (const auto& entry : values_) {
      names.push_back(entry.first);
    }
    return names;
  }

 private:
  std::map<std::wstring, std::wstring, std::less<>> values_;
};

}  // namespace ZEV
