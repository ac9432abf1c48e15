/*
 * Keeps a list of active fault rules and decides which of them strike a given request. Add checks
 * a rule and stores it with an id and an end time. Take and TakeTransferDead lock mutex_ and hand
 * the request to TakeLocked, which drops ended rules, counts the strike and copies out the
 * matches. Take then folds those copies into one Actions value, so carrying out the fault is left
 * to the caller. The list, the id counter and the strike total share that one mutex.
 */
#include "http/FaultInjector.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/Log.h"

namespace ZEVRef {
namespace {

// Inclusive upper bounds that Add enforces. The message for a bad delay spells out 120000, so it
// must change together with kMaxDelayMs.
constexpr int kMaxCount = 100000;
constexpr std::int64_t kMaxSeconds = 24 * 3600;
constexpr std::int64_t kMaxDelayMs = 120000;

// A rule's path is a prefix of the paths it strikes, or, ending in '$', the one path it strikes.
bool PathMatches(const std::string& rulePath, const std::string& path) {
  // The '$' is left out of the comparison and the whole path must equal the rest: "/a$" strikes
  // "/a" but not "/a/b", while "/a" strikes both. An empty rule path strikes every path.
  if (!rulePath.empty() && rulePath.back() == '$') {
    return path.compare(0, std::string::npos, rulePath, 0, rulePath.size() - 1) == 0;
  }
  return path.compare(0, rulePath.size(), rulePath) == 0;
}

// The count shown is what the rule still has left, since TakeLocked lowers it in the stored rule.
// An empty path prints as "*", and a prefix gets a "*" appended to tell it from an exact path.
std::string DescribeRule(const std::string& id, const FaultInjector::Rule& rule) {
  std::string text = "#" + id + " " + FaultInjector::KindText(rule.kind) + " on " +
                     (rule.method.empty() ? "any" : rule.method) + " " +
                     (rule.pathPrefix.empty()         ? "*"
                      : rule.pathPrefix.back() == '$' ? rule.pathPrefix
                                                      : rule.pathPrefix + "*");
  if (rule.kind == FaultInjector::Kind::kStatus) {
    text += " status " + std::to_string(rule.status);
    if (rule.errorCode) {
      text += " error " + *rule.errorCode;
    }
  } else if (rule.kind == FaultInjector::Kind::kDelay) {
    text += " " + std::to_string(rule.delayMs) + " ms";
  } else if (rule.kind == FaultInjector::Kind::kDrop) {
    text += " after " + std::to_string(rule.bytes) + " bytes";
  }
  if (rule.count > 0) {
    text += ", " + std::to_string(rule.count) + " more time(s)";
  }
  if (rule.seconds > 0) {
    text += ", for " + std::to_string(rule.seconds) + " s";
  }
  return text;
}

}  // namespace

// Matching is exact and case-sensitive, and the words mirror those of KindText, so a new kind
// needs an entry in both.
std::optional<FaultInjector::Kind> FaultInjector::KindFromText(const std::string& text) {
  if (text == "delay") {
    return Kind::kDelay;
  }
  if (text == "drop") {
    return Kind::kDrop;
  }
  if (text == "status") {
    return Kind::kStatus;
  }
  if (text == "ignore-range") {
    return Kind::kIgnoreRange;
  }
  if (text == "answer") {
    return Kind::kAnswer;
  }
  if (text == "transfer-dead") {
    return Kind::kTransferDead;
  }
  if (text == "corrupt") {
    return Kind::kCorrupt;
  }
  return std::nullopt;
}

std::string FaultInjector::KindText(Kind kind) {
  switch (kind) {
    case Kind::kDelay:
      return "delay";
    case Kind::kDrop:
      return "drop";
    case Kind::kStatus:
      return "status";
    case Kind::kTransferDead:
      return "transfer-dead";
    case Kind::kIgnoreRange:
      return "ignore-range";
    case Kind::kAnswer:
      return "answer";
    case Kind::kCorrupt:
      return "corrupt";
  }
  return "unknown";
}

// Leaves seconds at 0, so the count is the rule's sole bound. Nothing is checked here; a count of
// 0 is refused later by Add.
FaultInjector::Rule FaultInjector::Rule::Counted(Kind kind, std::string pathPrefix, int count,
                                                 std::string method) {
  Rule rule;
  rule.kind = kind;
  rule.pathPrefix = std::move(pathPrefix);
  rule.method = std::move(method);
  rule.count = count;
  return rule;
}

// Sets no errorCode, so Add accepts the result only with status 500 or 502 unless the caller fills
// in errorCode first.
FaultInjector::Rule FaultInjector::Rule::Status(std::string pathPrefix, int status, int count,
                                                std::string method) {
  Rule rule = Counted(Kind::kStatus, std::move(pathPrefix), count, std::move(method));
  rule.status = status;
  return rule;
}

FaultInjector::Rule FaultInjector::Rule::Drop(std::string pathPrefix, std::uint64_t bytes,
                                              int count, std::string method) {
  Rule rule = Counted(Kind::kDrop, std::move(pathPrefix), count, std::move(method));
  rule.bytes = bytes;
  return rule;
}

FaultInjector::Rule FaultInjector::Rule::Delay(std::string pathPrefix, std::int64_t delayMs,
                                               int count, std::string method) {
  Rule rule = Counted(Kind::kDelay, std::move(pathPrefix), count, std::move(method));
  rule.delayMs = delayMs;
  return rule;
}

FaultInjector::Rule FaultInjector::Rule::Answer(std::string pathPrefix, std::string body, int count,
                                                std::string method) {
  Rule rule = Counted(Kind::kAnswer, std::move(pathPrefix), count, std::move(method));
  rule.body = std::move(body);
  return rule;
}

std::string FaultInjector::Add(const Rule& rule) {
  if (rule.count <= 0 && rule.seconds <= 0) {
    throw std::invalid_argument("a fault needs a count or a time");
  }
  // Negative values need their own test because the check above lets a rule through when just one
  // bound is positive, such as count 3 with seconds -1.
  if (rule.count > kMaxCount || rule.seconds > kMaxSeconds || rule.count < 0 || rule.seconds < 0) {
    throw std::invalid_argument("the fault's count or time is out of range");
  }
  if (rule.kind == Kind::kStatus && !rule.errorCode && rule.status != 500 && rule.status != 502) {
    throw std::invalid_argument("an injected status must be 500 or 502");
  }
  if (rule.kind == Kind::kStatus && rule.errorCode && (rule.status < 400 || rule.status > 599)) {
    throw std::invalid_argument("an injected status with an error must lie between 400 and 599");
  }
  if (rule.kind == Kind::kDelay && (rule.delayMs <= 0 || rule.delayMs > kMaxDelayMs)) {
    throw std::invalid_argument("a delay must lie between 1 and 120000 ms");
  }
  Active active;
  active.rule = rule;
  // With max() the expiry test in TakeLocked does not come true, which leaves the count as the
  // only end.
  active.until = rule.seconds > 0
                     ? std::chrono::steady_clock::now() + std::chrono::seconds(rule.seconds)
                     : std::chrono::steady_clock::time_point::max();
  {
    // The lock covers just the id and the insertion; the log line below works on the local copy,
    // which other threads cannot reach.
    std::lock_guard<std::mutex> lock(mutex_);
    active.id = std::to_string(nextId_++);
    rules_.push_back(active);
  }
  LogLine("fault on: " + DescribeRule(active.id, rule));
  return active.id;
}

// The id counter and strikes_ are kept, so later rules get fresh ids and the strike total goes on
// counting.
void FaultInjector::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!rules_.empty()) {
    LogLine("faults cleared: " + std::to_string(rules_.size()));
  }
  rules_.clear();
}

std::vector<FaultInjector::Rule> FaultInjector::TakeLocked(const std::string& method,
                                                           const std::string& path,
                                                           bool transferDead) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Rule> taken;
  for (auto it = rules_.begin(); it != rules_.end();) {
    // Expiry comes before matching, so a rule whose time is over goes even when this request would
    // not match it. This is also the one place where a time bound takes effect.
    if (now >= it->until) {
      LogLine("fault ended (time): #" + it->id);
      it = rules_.erase(it);
      continue;
    }
    const Rule& rule = it->rule;
    // Transfer-dead rules and the other kinds are kept apart here, so a call for one group does
    // not use up the counts of the other.
    const bool matches = (rule.kind == Kind::kTransferDead) == transferDead &&
                         (rule.method.empty() || rule.method == method) &&
                         PathMatches(rule.pathPrefix, path);
    if (!matches) {
      ++it;
      continue;
    }
    // The copy and the log line must come before the count is lowered and the rule erased, because
    // `rule` refers into rules_. Both therefore still show the count including this strike.
    taken.push_back(rule);
    ++strikes_;
    LogLine("fault strikes: " + DescribeRule(it->id, rule) + " -> " + method + " " + path);
    // A count of 0 means no count bound and must not be decremented. With count 2, the first
    // strike leaves 1 and the second reaches 0 and removes the rule.
    if (rule.count > 0 && --it->rule.count == 0) {
      LogLine("fault ended (count): #" + it->id);
      it = rules_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

FaultInjector::Actions FaultInjector::Take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  Actions actions;
  // Rules arrive in the order they were added, and each one was counted even if a later one
  // overrides its effect. Delays of 200 and 500 ms give 500, not 700; for status, drop and answer
  // the last rule wins.
  for (const Rule& rule : TakeLocked(method, path, false)) {
    switch (rule.kind) {
      case Kind::kDelay:
        actions.delayMs = std::max(actions.delayMs, rule.delayMs);
        break;
      case Kind::kStatus:
        actions.status = rule.status;
        actions.errorCode = rule.errorCode;
        actions.message = rule.message;
        actions.sysMessage = rule.sysMessage;
        break;
      case Kind::kDrop:
        actions.dropAfterBytes = rule.bytes;
        break;
      case Kind::kIgnoreRange:
        actions.ignoreRange = true;
        break;
      case Kind::kAnswer:
        actions.answer = rule.body;
        break;
      case Kind::kCorrupt:
        actions.corruptBody = true;
        break;
      // TakeLocked filters this kind out when called with false; the case keeps the switch
      // complete.
      case Kind::kTransferDead:
        break;
    }
  }
  return actions;
}

bool FaultInjector::TakeTransferDead(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The method is fixed to "GET", so a rule set for another method does not match here.
  return !TakeLocked("GET", path, true).empty();
}

std::uint64_t FaultInjector::Strikes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strikes_;
}

std::vector<std::string> FaultInjector::Describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  for (const Active& active : rules_) {
    lines.push_back(DescribeRule(active.id, active.rule));
  }
  return lines;
}

}  // namespace ZEVRef
