/*
 * Keeps the upload slots by id and works out the status word of a slot from its counters and the
 * clock. A slot is noted with the change tracker before it is stored, handed out for writing or
 * erased, so that the tracker sees its earlier state; the const lookup notes nothing.
 */
#include "model/UploadBatches.h"

namespace ZEVRef {

UploadBatch& UploadBatches::Create(UploadBatch batch) {
  const std::string id = batch.id;
  changes_.Note(batches_, id);
  return batches_[id] = std::move(batch);
}

UploadBatch* UploadBatches::Find(const std::string& id) {
  const auto it = batches_.find(id);
  if (it != batches_.end()) {
    changes_.Note(batches_, id);
  }
  return it == batches_.end() ? nullptr : &it->second;
}

const UploadBatch* UploadBatches::Find(const std::string& id) const {
  const auto it = batches_.find(id);
  return it == batches_.end() ? nullptr : &it->second;
}

void UploadBatches::Erase(const std::string& id) {
  changes_.Note(batches_, id);
  batches_.erase(id);
}

bool UploadBatches::SweepDue(std::int64_t now, std::int64_t horizon) {
  if (now == sweptAt_ && horizon == sweptHorizon_) {
    return false;
  }
  sweptAt_ = now;
  sweptHorizon_ = horizon;
  return true;
}

std::string UploadBatches::StatusWord(const UploadBatch& batch, std::int64_t now,
                                      std::uint64_t lifetimeSeconds) {
  if (batch.finished) {
    return "dead";
  }
  if (batch.activePosts > 0) {
    return "living";
  }
  // Idle for exactly the lifetime still counts as alive: with a lifetime of 60 and activity at
  // 100, time 160 is not dead, 161 is.
  if (now - batch.lastActivity > static_cast<std::int64_t>(lifetimeSeconds)) {
    return "dead";
  }
  return batch.received == 0 ? "init" : "resumable";
}

}  // namespace ZEVRef
