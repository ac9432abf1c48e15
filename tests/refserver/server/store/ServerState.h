#pragma once

#include <memory>
#include <mutex>
#include <type_traits>

#include "model/ServerModel.h"
#include "store/BlobStore.h"
#include "store/StateFile.h"

namespace ZEVRef {

// The server's model and contents behind one lock, and their persistence.
// Thread contract: Read and Mutate may be called from any thread; mutex_ guards model_ and
// blobs_ for the whole call of the given function, which must not call back into this object.
// Mutate writes the index afterwards (when there is a data folder), also when the function
// throws, so the folder never lags behind what answers have already reported.
class ServerState {
 public:
  // `file` may be null: then nothing is written.
  ServerState(std::unique_ptr<BlobStore> blobs, std::unique_ptr<StateFile> file);

  // Reads the index when there is one and drops contents and upload parts that it does not name.
  void Load();

  template <class F>
  auto Read(F&& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(static_cast<const ServerModel&>(model_), static_cast<const BlobStore&>(*blobs_));
  }

  template <class F>
  auto Mutate(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    using Result = decltype(f(model_, *blobs_));
    try {
      if constexpr (std::is_void_v<Result>) {
        f(model_, *blobs_);
        SaveLocked();
      } else {
        Result result = f(model_, *blobs_);
        SaveLocked();
        return result;
      }
    } catch (...) {
      SaveQuietlyLocked();
      throw;
    }
  }

  // For changes the index does not record (bytes arriving for an upload part).
  template <class F>
  auto MutateUnsaved(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(model_, *blobs_);
  }

 private:
  void SaveLocked();         // REQUIRES: mutex_ held
  void SaveQuietlyLocked();  // REQUIRES: mutex_ held

  mutable std::mutex mutex_;
  ServerModel model_;
  std::unique_ptr<BlobStore> blobs_;
  std::unique_ptr<StateFile> file_;
};

}  // namespace ZEVRef
