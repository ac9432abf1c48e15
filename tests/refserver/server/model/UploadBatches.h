#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/ChangeTracker.h"

namespace ZEVRef {

// One upload slot: what the agent announced, and how far the transfer host got.
struct UploadBatch {
  std::string id;  // opaque; also names the part file of the received bytes
  std::string ownerEmail;
  std::string workspaceId;
  std::string folderId;
  std::string name;
  std::uint64_t declaredSize = 0;
  std::uint64_t received = 0;
  bool finished = false;          // finalised or abandoned: the host takes nothing more
  int activePosts = 0;            // POSTs running now (memory only)
  std::int64_t lastActivity = 0;  // seconds since 1970
};

// The upload slots of the server. Not thread-safe: the server state's lock guards it.
class UploadBatches {
 public:
  UploadBatch& Create(UploadBatch batch);
  // Counts as a change of the batch (the caller may change it through the pointer).
  UploadBatch* Find(const std::string& id);
  const UploadBatch* Find(const std::string& id) const;
  void Erase(const std::string& id);
  const std::map<std::string, UploadBatch>& All() const { return batches_; }
  // The batches changed since the data folder last saw them.
  ChangeTracker<UploadBatch>& Changes() { return changes_; }
  const ChangeTracker<UploadBatch>& Changes() const { return changes_; }
  // Puts back the batches the running change touched.
  void RollBackChange() { changes_.RollBack(batches_); }

  // The word the status query answers: "living" while a POST runs, "init" before any byte,
  // "resumable" with some bytes, "dead" once finished or idle for longer than the lifetime.
  static std::string StatusWord(const UploadBatch& batch, std::int64_t now,
                                std::uint64_t lifetimeSeconds);

  // Whether a sweep for batches idle longer than `horizon` seconds at `now` may find one that the
  // last sweep did not: a batch only grows old as the clock moves, so one sweep per second (and
  // per horizon) finds them all, instead of a walk over every batch on each new slot.
  bool SweepDue(std::int64_t now, std::int64_t horizon);

 private:
  std::map<std::string, UploadBatch> batches_;
  ChangeTracker<UploadBatch> changes_;
  std::int64_t sweptAt_ = 0;
  std::int64_t sweptHorizon_ = -1;  // none yet
};

}  // namespace ZEVRef
