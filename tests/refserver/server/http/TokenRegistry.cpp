/*
 * Hands out sign-in tokens and tells whether a presented one is valid, expired or unknown. Expiry
 * is judged on the steady clock, so setting the system time does not shift it.
 */
#include "http/TokenRegistry.h"

#include "core/Log.h"
#include "core/RandomText.h"

namespace ZEVRef {

namespace {
// Expired tokens are kept a while so they answer "expired" rather than "unknown", then dropped.
constexpr auto kExpiredGrace = std::chrono::hours(1);
}  // namespace

std::string TokenRegistry::Issue(const std::string& email) {
  const std::string token = RandomHex(24);
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Issuing is also the only moment when old tokens are dropped, so the map shrinks only as new
  // sign-ins arrive.
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    it = (it->second.expires + kExpiredGrace < now) ? tokens_.erase(it) : std::next(it);
  }
  tokens_[token] = Entry{email, now + std::chrono::seconds(lifetimeSeconds_)};
  return token;
}

TokenRegistry::Lookup TokenRegistry::Find(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = tokens_.find(token);
  if (it == tokens_.end()) {
    return Lookup{};
  }
  // The comparison includes equality, so a token that ExpireAll has just set to the present moment
  // already counts as expired.
  const bool expired = std::chrono::steady_clock::now() >= it->second.expires;
  return Lookup{expired ? Status::kExpired : Status::kValid, it->second.email};
}

void TokenRegistry::ExpireAll() {
  const auto now = std::chrono::steady_clock::now();
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : tokens_) {
      // Tokens that have already expired keep their earlier time, so the grace period is not
      // extended and the count covers only tokens that were still live.
      if (entry.second.expires > now) {
        entry.second.expires = now;
        ++count;
      }
    }
  }
  LogLine("fault: expired " + std::to_string(count) + " sign-in token(s)");
}

void TokenRegistry::SetLifetimeSeconds(std::int64_t seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  lifetimeSeconds_ = seconds;
}

std::int64_t TokenRegistry::LifetimeSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lifetimeSeconds_;
}

}  // namespace ZEVRef
