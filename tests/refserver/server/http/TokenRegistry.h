#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ZEVRef {

// Sign-in tokens: random text of 192 bits handed out by the sign-in calls, each valid for the
// lifetime in force when it was issued. Tokens live in memory only, so a restart signs everybody
// out (the agent then signs in again).
// Thread contract: every method may be called from any thread; mutex_ guards every member.
class TokenRegistry {
 public:
  enum class Status { kValid, kExpired, kUnknown };
  struct Lookup {
    Status status = Status::kUnknown;
    std::string email;
  };

  explicit TokenRegistry(std::int64_t lifetimeSeconds) : lifetimeSeconds_(lifetimeSeconds) {}

  std::string Issue(const std::string& email);
  Lookup Find(const std::string& token);

  // Makes every token issued so far expired (a fault tests use to force a new sign-in).
  void ExpireAll();
  void SetLifetimeSeconds(std::int64_t seconds);
  std::int64_t LifetimeSeconds() const;

 private:
  struct Entry {
    std::string email;
    std::chrono::steady_clock::time_point expires;
  };

  mutable std::mutex mutex_;
  std::int64_t lifetimeSeconds_;
  std::map<std::string, Entry> tokens_;
};

}  // namespace ZEVRef
