#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZEVRef {

// Faults that tests switch on to check the agent's recovery. Every fault is bounded: it ends after
// a number of matching requests, after a time, or at whichever comes first; a fault without a
// bound is refused. Switching a fault on, each time it strikes and its end are logged to stderr.
// Thread contract: every method may be called from any thread; mutex_ guards rules_.
class FaultInjector {
 public:
  enum class Kind {
    kDelay,         // answer after `delayMs`
    kDrop,          // close the connection after `bytes` bytes of the answer (or, for uploads to
                    // the transfer host, of the request body)
    kStatus,        // answer `status` without doing anything: 500 or 502, or with an error
                    // element any status from 400 to 599
    kTransferDead,  // the transfer host's status query answers "dead"
    kIgnoreRange,   // a ranged download is answered 200 with the whole file
    kAnswer,        // answer 200 with `body` (an XML document) without doing anything
    kCorrupt,       // a download's body arrives with every byte inverted, as from a broken store
  };

  struct Rule {
    Kind kind = Kind::kStatus;
    std::string pathPrefix;  // matches paths (without the application context) starting with it
    std::string method;      // empty: any
    int status = 500;
    std::int64_t delayMs = 0;
    std::uint64_t bytes = 0;
    int count = 0;             // matching requests still to strike; 0: no count bound
    std::int64_t seconds = 0;  // life in seconds; 0: no time bound
    // A status fault's error element in the route's own answer element (errorCode, message,
    // sysMessage when not empty); without one the answer is the generic injected failure. The
    // code is text, so that a malformed one can be sent too.
    std::optional<std::string> errorCode;
    std::string message;
    std::string sysMessage;
    std::string body;  // the answer fault's document

    // The usual shapes, bounded by a count of requests; an empty method matches any.
    static Rule Counted(Kind kind, std::string pathPrefix, int count, std::string method = {});
    static Rule Status(std::string pathPrefix, int status, int count, std::string method = {});
    static Rule Drop(std::string pathPrefix, std::uint64_t bytes, int count,
                     std::string method = {});
    static Rule Delay(std::string pathPrefix, std::int64_t delayMs, int count,
                      std::string method = {});
    static Rule Answer(std::string pathPrefix, std::string body, int count,
                       std::string method = {});
  };

  // What one request must suffer.
  struct Actions {
    std::optional<std::string> answer;  // the answer fault's document, when one strikes
    std::int64_t delayMs = 0;
    int status = 0;  // 0: none
    std::optional<std::string> errorCode;  // the status fault's error element, when it has one
    std::string message;
    std::string sysMessage;
    std::optional<std::uint64_t> dropAfterBytes;
    bool ignoreRange = false;
    bool corruptBody = false;
  };

  // Throws std::invalid_argument for an unbounded or out-of-range rule. Returns the rule's id.
  std::string Add(const Rule& rule);
  void Clear();
  // Takes the faults for one request, counting it against each matching rule.
  Actions Take(const std::string& method, const std::string& path);
  bool TakeTransferDead(const std::string& path);
  std::vector<std::string> Describe() const;
  // How many times a fault has struck a request since the server started.
  std::uint64_t Strikes() const;

  static std::optional<Kind> KindFromText(const std::string& text);
  static std::string KindText(Kind kind);

 private:
  struct Active {
    std::string id;
    Rule rule;
    std::chrono::steady_clock::time_point until;  // max(): no time bound
  };
  // REQUIRES: mutex_ held. Drops ended rules and returns those that match, counting them.
  std::vector<Rule> TakeLocked(const std::string& method, const std::string& path,
                               bool transferDead);

  mutable std::mutex mutex_;
  std::vector<Active> rules_;
  unsigned nextId_ = 1;
  std::uint64_t strikes_ = 0;
};

}  // namespace ZEVRef
