#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZEV {

// Easy handles kept between transfers, so that a later request to the same
// host reuses the open connection of an earlier one (HTTP keep-alive), and a
// new connection resumes a TLS session and skips a DNS lookup made before.
//
// Handles are kept apart by trust key: the extra certificate authorities a
// transfer trusts besides the system store. A connection, a TLS session or an
// answer made under one trust is never used under another, so every transfer
// sees exactly the TLS checks of its own trust. Within one key the handles
// share their TLS sessions and DNS answers through a share handle (CURLSH)
// locked by its own mutexes; each handle keeps its own connections.
//
// Only a handle whose transfer ended well comes back; any other is cleaned
// up, which closes its connections, so a connection that failed is never used
// again. At most kMaxIdlePerKey idle handles are kept per key, each for at
// most the idle limit (kDefaultIdleLimit): a background thread closes older ones, so that a burst
// of requests shares connections while nothing is held open for long between bursts (a server that
// is stopped waits for its open connections).
//
// Thread contract: every method may be called from any thread. A handle
// belongs to the caller between Acquire and Release or Discard, and is used by
// one thread at a time. The pool lives until the process ends (it is never
// destroyed, so a transfer still running at exit cannot outlive it).
class CurlHandlePool {
 public:
  static constexpr size_t kMaxIdlePerKey = 8;
  static constexpr std::chrono::milliseconds kDefaultIdleLimit{2000};

  static CurlHandlePool& Instance();

  // An idle handle of the key with its options reset, or a new one; null when
  // libcurl cannot make one. The handle is attached to the key's share.
  CURL* Acquire(const std::string& trustKey);
  // Gives back a handle whose transfer ended well. Its options are reset, so
  // it keeps no pointer into the finished transfer.
  void Release(const std::string& trustKey, CURL* handle);
  // Cleans up a handle whose transfer failed or was cancelled.
  static void Discard(CURL* handle);
  // Closes every idle handle with its connections now (for example before a
  // test stops the server they lead to).
  void CloseIdle();
  // How long an idle handle is kept; returns the previous limit.
  std::chrono::milliseconds SetIdleLimit(std::chrono::milliseconds limit);

 private:
  class Share;
  using Clock = std::chrono::steady_clock;
  struct IdleHandle {
    CURL* handle;
    Clock::time_point since;
  };
  struct Key {
    std::unique_ptr<Share> share;
    std::vector<IdleHandle> idle;  // the most recently used last
  };

  CurlHandlePool() = default;
  Key& KeyFor(const std::string& trustKey);  // REQUIRES: mutex_ held
  // Takes out the idle handles given back before `cutoff`. REQUIRES: mutex_.
  std::vector<CURL*> TakeIdleSince(Clock::time_point cutoff);
  void RunReaper();

  std::mutex mutex_;
  std::condition_variable reaperWake_;
  bool reaperStarted_ = false;
  // The reaper waits with no deadline (nothing idle): only then does a handle given back need to
  // wake it, since any later deadline it waits for already comes before the new handle's.
  bool reaperWaitsForever_ = false;
  std::chrono::milliseconds idleLimit_ = kDefaultIdleLimit;
  std::map<std::string, Key> keys_;
};

}  // namespace ZEV
