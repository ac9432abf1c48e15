#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace ZEV {

// Answers of one database object's lookups by key, kept while its batch is
// open (SQLiteTransactionalDatabase::BatchGeneration): a pass looks up the
// same few rows again and again. The owner forgets what its connection
// writes; a new generation (another batch, a rollback) drops everything.
// No value kept for a key: the lookup found no row.
//
// Thread contract: the owning database object's (one thread at a time).
template <class Row>
class KeptRows {
 public:
  // A pass over a large tree reads most rows once; only the few it comes
  // back to are worth keeping, so the set starts over beyond this size.
  static constexpr std::size_t kMostRows = 4096;

  // The kept answer for key in the batch of generation (0: no batch open,
  // nothing is kept); null when there is none.
  const std::optional<Row>* Find(std::uint64_t generation, const std::wstring& key) {
    if (generation != generation_ || rows_.size() >= kMostRows) {
      Clear();
      generation_ = generation;
    }
    if (generation_ == 0) {
      return nullptr;
    }
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : &found->second;
  }

  // Keeps an answer read right after Find found none.
  void Keep(const std::wstring& key, std::optional<Row> row) {
    if (generation_ != 0) {
      rows_.emplace(key, std::move(row));
    }
  }

  void Forget(const std::wstring& key) { rows_.erase(key); }

  void Clear() {
    if (!rows_.empty()) {
      rows_.clear();
    }
  }

 private:
  std::uint64_t generation_ = 0;
  std::unordered_map<std::wstring, std::optional<Row>> rows_;
};

}  // namespace ZEV
