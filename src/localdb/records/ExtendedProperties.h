#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "localdb/RecordPropertyNames.h"

namespace ZEV {

// The open name-to-text attributes of a file or folder record, iterated in
// ascending key order. A plain value: copies share nothing; no locking.
//
// Records are read by the thousand on every pass and each read sets every
// property of a record made with defaults, so the attributes sit in one flat
// array sorted by key rather than a node per key, and the names the records
// themselves use are not copied: an entry points at the program's constant.
// Keys are looked up without building a text for them, and a key already
// present keeps its entry.
class ExtendedProperties {
 public:
  // Empty when the key is absent; the attributes are not changed.
  std::wstring Get(std::wstring_view key) const {
    const Entry* entry = Find(key);
    return entry == nullptr ? std::wstring() : entry->value;
  }
  // As Get, without a copy: the text stays valid until the attributes change.
  std::wstring_view View(std::wstring_view key) const {
    const Entry* entry = Find(key);
    return entry == nullptr ? std::wstring_view() : std::wstring_view(entry->value);
  }
  // Whether the key holds exactly this text; absent counts as empty.
  bool Holds(std::wstring_view key, std::wstring_view value) const {
    const Entry* entry = Find(key);
    return entry == nullptr ? value.empty() : entry->value == value;
  }
  void Set(std::wstring_view key, std::wstring value) {
    if (entries_.capacity() == 0) {
      entries_.reserve(kTypicalCount);
    }
    const auto at = LowerBound(key);
    if (at != entries_.end() && at->Key() == key) {
      at->value = std::move(value);
      return;
    }
    Entry entry;
    entry.name = RecordName(key);
    if (entry.name.empty()) {
      entry.ownedName.assign(key);
    }
    entry.value = std::move(value);
    entries_.insert(at, std::move(entry));
  }
  // Becomes a copy of `defaults`, with room for a typical record's count (and
  // a row's few columns beyond the defaults) so that a row read into it does
  // not grow it again.
  void CopyDefaults(const ExtendedProperties& defaults) {
    entries_.reserve(std::max(kTypicalCount, defaults.entries_.size() + 2));
    entries_.assign(defaults.entries_.begin(), defaults.entries_.end());
  }
  // All keys, ascending.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    names.reserve(entries_.size());
    for (const Entry& entry : entries_) {
      names.emplace_back(entry.Key());
    }
    return names;
  }

 private:
  // A file record read from sync.db carries five; most others three.
  static constexpr size_t kTypicalCount = 5;

  struct Entry {
    // One of the record property names (a constant of the program, its length
    // measured once), or empty when the key is held in ownedName.
    std::wstring_view name;
    std::wstring ownedName;
    std::wstring value;

    std::wstring_view Key() const { return name.empty() ? std::wstring_view(ownedName) : name; }
  };

  // The constant spelling the key, when it is one of the names records use;
  // else empty.
  static std::wstring_view RecordName(std::wstring_view key) {
    static constexpr std::wstring_view kNames[] = {
        MD5HASH_PROPERTY,     STORAGEID_PROPERTY,     ESIGN_PROPERTY,   FILE_LOCAL_CONTENT,
        FILE_UNIV_ID,         CORRELATED_ID_PROPERTY, FOLDER_TYPE_PROPERTY, FOLDER_SIZE,
        FOLDER_TOTALSIZE,     FOLDER_SHARED_FLAGS,    FOLDER_WSID,      FOLDER_SELECTED,
        FOLDER_TOGGLE_SELECTED};
    for (const std::wstring_view name : kNames) {
      if (key == name) {
        return name;
      }
    }
    return std::wstring_view();
  }

  // The order of the texts. The names records use differ in their first letter nearly always,
  // so that letter decides most comparisons here, without a call into the library's compare
  // (a row read sets every property of its record: millions of comparisons a pass).
  static bool KeyLess(const Entry& entry, std::wstring_view key) {
    const std::wstring_view own = entry.Key();
    if (!own.empty() && !key.empty() && own.front() != key.front()) {
      return own.front() < key.front();
    }
    return own < key;
  }

  std::vector<Entry>::iterator LowerBound(std::wstring_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
  }
  const Entry* Find(std::wstring_view key) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess);
    return at != entries_.end() && at->Key() == key ? &*at : nullptr;
  }

  // Ascending by key, keys unique.
  std::vector<Entry> entries_;
};

}  // namespace ZEV
