#pragma once

#include <memory>
#include <mutex>
#include <type_traits>

#include "model/ServerModel.h"
#include "model/Sharing.h"
#include "store/BlobJournal.h"
#include "store/BlobStore.h"
#include "store/StateDatabase.h"

namespace ZEVRef {

// The server's model and contents behind one lock, and their persistence.
// Thread contract: Read and Mutate may be called from any thread; mutex_ guards model_ and
// blobs_ for the whole call of the given function, which must not call back into this object.
// Mutate is all or nothing when there is a data folder: when the function throws, or the change
// cannot be written (a full disk), the model and the contents go back to what they were, so no
// answer reports a change that the folder does not hold and no refused change shows up later.
// A change costs in proportion to what it touches, not to the size of the model: the model's
// change trackers name what to write and what to put back.
class ServerState {
 public:
  // `database` may be null: then nothing is written.
  ServerState(std::unique_ptr<BlobStore> blobs, std::unique_ptr<StateDatabase> database);

  // Reads the database when there is one and drops contents and upload parts that it does not
  // name.
  void Load();

  template <class F>
  auto Read(F&& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(static_cast<const ServerModel&>(model_), static_cast<const BlobStore&>(*blobs_));
  }

  template <class F>
  auto Mutate(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    using Result = decltype(f(model_, std::declval<BlobStore&>()));
    BeginLocked();
    BlobJournal journal(*blobs_);
    try {
      if constexpr (std::is_void_v<Result>) {
        f(model_, static_cast<BlobStore&>(journal));
        CommitLocked(journal);
      } else {
        Result result = f(model_, static_cast<BlobStore&>(journal));
        CommitLocked(journal);
        return result;
      }
    } catch (...) {
      RollBackLocked(journal);
      throw;
    }
  }

  // For changes the database does not record (bytes arriving for an upload part).
  template <class F>
  auto MutateUnsaved(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(model_, *blobs_);
  }

 private:
  // REQUIRES: mutex_ held. Starts the change trackers of a change.
  void BeginLocked();
  // REQUIRES: mutex_ held. Passes the change on to the workspaces that see it, writes it to the
  // database and carries out the removals of contents.
  void CommitLocked(BlobJournal& journal);
  // REQUIRES: mutex_ held. Puts the model and the contents back as they were before the change.
  void RollBackLocked(BlobJournal& journal) noexcept;

  mutable std::mutex mutex_;
  ServerModel model_;
  std::unique_ptr<BlobStore> blobs_;
  std::unique_ptr<StateDatabase> database_;
};

}  // namespace ZEVRef
