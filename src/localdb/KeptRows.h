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

  // The answer for key in the batch of generation (0: no batch open, nothing
  // is kept): the kept one, else what read(row) finds (false: no row), kept.
  template <class Read>
  bool FindOrRead(std::uint64_t generation, const std::wstring& key, Row& out, const Read& read) {
    if (const std::optional<Row>* kept = Find(generation, key)) {
      if (!*kept) {
        return false;
      }
      out = **kept;
      return true;
    }
    Row row;
    if (!read(row)) {
      Keep(key, std::nullopt);
      return false;
    }
    out = row;
    Keep(key, std::move(row));
    return true;
  }

  void Forget(const std::wstring& key) { rows_.erase(key); }

  void Clear() {
    if (!rows_.empty()) {
      rows_.clear();
    }
  }

 private:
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

  std::uint64_t generation_ = 0;
  std::unordered_map<std::wstring, std::optional<Row>> rows_;
};

}  // namespace ZEV
