#pragma once

#include <map>
#include <string>
#include <vector>

namespace ZEV {

// The open name-to-text attributes of a file or folder record, iterated in
// ascending key order. A plain value: copies share nothing; no locking.
class ExtendedProperties {
 public:
  // Empty when the key is absent; the map is not changed.
  std::wstring Get(const std::wstring& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::wstring() : it->second;
  }
  void Set(const std::wstring& key, const std::wstring& value) { values_[key] = value; }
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
  std::map<std::wstring, std::wstring> values_;
};

}  // namespace ZEV
