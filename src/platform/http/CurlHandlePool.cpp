/*
 * Lends out libcurl easy handles and takes them back into one idle list per trust key. Acquire
 * pops an idle handle or makes a new one, and Release resets it and stamps the time. The first
 * handle kept starts a detached reaper thread, which closes handles that outstay the idle limit.
 * One mutex guards the lists, the limit and the reaper's flags, while handles are created and
 * cleaned up outside it, so closing a connection never holds up another thread's Acquire.
 */
#include "platform/http/CurlHandlePool.h"

#include <thread>

namespace ZEV {

// A share handle for TLS sessions and DNS answers, with one mutex per kind of
// shared data as libcurl asks of a share used from several threads.
class CurlHandlePool::Share {
 public:
  Share() : share_(curl_share_init()) {
    if (share_ == nullptr) {
      return;
    }
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* Handle() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->MutexFor(data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->MutexFor(data).unlock();
  }
  // Lock and Unlock must reach the same mutex for the same kind of data, so both ask here; a kind
  // outside the array falls back to the first mutex.
  std::mutex& MutexFor(curl_lock_data data) {
    const auto index = static_cast<size_t>(data);
    return index < kLocks ? mutexes_[index] : mutexes_[0];
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_;
  std::mutex mutexes_[kLocks];
};

CurlHandlePool& CurlHandlePool::Instance() {
  static CurlHandlePool* const pool = new CurlHandlePool;
  return *pool;
}

// Entries of keys_ are never erased and their share is never replaced, so the share pointer
// Acquire takes under the mutex stays valid after it is unlocked.
CurlHandlePool::Key& CurlHandlePool::KeyFor(const std::string& trustKey) {
  Key& key = keys_[trustKey];
  if (!key.share) {
    key.share = std::make_unique<Share>();
  }
  return key;
}

CURL* CurlHandlePool::Acquire(const std::string& trustKey) {
  CURL* handle = nullptr;
  CURLSH* share = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Key& key = KeyFor(trustKey);
    share = key.share->Handle();
    if (!key.idle.empty()) {
      // The newest handle goes first, as its connection is the likeliest to be still open; the
      // older ones are left to age out.
      handle = key.idle.back().handle;
      key.idle.pop_back();
    }
  }
  if (handle == nullptr) {
    handle = curl_easy_init();
  }
  if (handle != nullptr && share != nullptr) {
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
  }
  return handle;
}

void CurlHandlePool::Release(const std::string& trustKey, CURL* handle) {
  if (handle == nullptr) {
    return;
  }
  // The reset clears the options but keeps the live connections, which are the reason to keep the
  // handle at all.
  curl_easy_reset(handle);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<IdleHandle>& idle = KeyFor(trustKey).idle;
    if (idle.size() < kMaxIdlePerKey) {
      idle.push_back(IdleHandle{handle, Clock::now()});
      if (!reaperStarted_) {
        reaperStarted_ = true;
        std::thread([this] { RunReaper(); }).detach();
      }
      if (reaperWaitsForever_) {
        reaperWake_.notify_all();
      }
      return;
    }
  }
  Discard(handle);
}

void CurlHandlePool::Discard(CURL* handle) {
  if (handle != nullptr) {
    curl_easy_cleanup(handle);
  }
}

void CurlHandlePool::CloseIdle() {
  std::vector<CURL*> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing = TakeIdleSince(Clock::time_point::max());
  }
  for (CURL* handle : closing) {
    Discard(handle);
  }
}

std::chrono::milliseconds CurlHandlePool::SetIdleLimit(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::chrono::milliseconds previous = idleLimit_;
  idleLimit_ = limit;
  // Wakes the reaper to work out its deadline again; otherwise a shorter limit would take effect
  // only after the old deadline.
  reaperWake_.notify_all();
  return previous;
}

std::vector<CURL*> CurlHandlePool::TakeIdleSince(Clock::time_point cutoff) {
  std::vector<CURL*> taken;
  for (auto& entry : keys_) {
    std::vector<IdleHandle>& idle = entry.second.idle;
    for (auto it = idle.begin(); it != idle.end();) {
      if (it->since < cutoff) {
        taken.push_back(it->handle);
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
  }
  return taken;
}

void CurlHandlePool::RunReaper() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Clock::time_point oldest = Clock::time_point::max();
    for (const auto& entry : keys_) {
      for (const IdleHandle& idle : entry.second.idle) {
        oldest = std::min(oldest, idle.since);
      }
    }
    // The maximum stands for "nothing idle" and must not reach the addition below, which would
    // overflow.
    if (oldest == Clock::time_point::max()) {
      reaperWaitsForever_ = true;
      reaperWake_.wait(lock);
      reaperWaitsForever_ = false;
      continue;
    }
    if (reaperWake_.wait_until(lock, oldest + idleLimit_) == std::cv_status::no_timeout) {
      continue;
    }
    // With a limit of 2000 ms, a handle given back at 10.0 s is taken just after 12.0 s, while one
    // from 11.5 s stays and sets the next deadline to 13.5 s.
    std::vector<CURL*> closing = TakeIdleSince(Clock::now() - idleLimit_);
    lock.unlock();
    for (CURL* handle : closing) {
      Discard(handle);
    }
    lock.lock();
  }
}

}  // namespace ZEV
