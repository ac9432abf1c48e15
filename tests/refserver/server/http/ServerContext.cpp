/*
 * Holds the shared state behind the request handlers: interruptible waits, per-account SAML
 * answers, recorded requests and sharing refusals. The waits share sleepMutex_ and one condition
 * variable, so each change to their state is followed by notify_all and every waiter rechecks its
 * own predicate. The lookup tables have separate mutexes and return copies, so callers hold no
 * reference into guarded data.
 */
#include "http/ServerContext.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <chrono>

namespace ZEVRef {

void ServerContext::SleepUnlessStopping(std::int64_t milliseconds) {
  std::unique_lock<std::mutex> lock(sleepMutex_);
  // Remembering the counter ties the wait to releases that come after this point; an earlier
  // ReleaseDelays does not cut it short, and no flag has to be reset.
  const std::uint64_t release = delayRelease_;
  sleepCondition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return stopping_ || delayRelease_ != release; });
}

void ServerContext::ReleaseDelays() {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    ++delayRelease_;
  }
  sleepCondition_.notify_all();
}

void ServerContext::HoldUpdateArchive(std::uint64_t afterBytes) {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    archiveHold_ = afterBytes;
  }
  sleepCondition_.notify_all();
}

std::uint64_t ServerContext::UpdateArchiveHold() {
  std::lock_guard<std::mutex> lock(sleepMutex_);
  return archiveHold_;
}

void ServerContext::WaitForUpdateArchiveRelease(std::uint64_t offset) {
  std::unique_lock<std::mutex> lock(sleepMutex_);
  // The hold is read afresh at each wake-up. With a hold at 1000, offset 999 passes and 1000
  // waits; moving the hold to 2000 lets that one go on, just as 0 does.
  auto held = [&] { return !stopping_ && archiveHold_ != 0 && offset >= archiveHold_; };
  if (!held()) {
    return;
  }
  ++updateArchivesHeld;
  sleepCondition_.wait(lock, [&] { return !held(); });
  --updateArchivesHeld;
}

void ServerContext::SetSamlRefusal(const std::string& email, int errorCode) {
  std::lock_guard<std::mutex> lock(samlMutex_);
  const std::string key = boost::algorithm::to_lower_copy(email);
  // Code 0 stands for no refusal, which is also what SamlRefusal returns for an unknown address,
  // so it is erased rather than stored.
  if (errorCode == 0) {
    samlRefusals_.erase(key);
  } else {
    samlRefusals_[key] = errorCode;
  }
}

int ServerContext::SamlRefusal(const std::string& email) {
  std::lock_guard<std::mutex> lock(samlMutex_);
  const auto it = samlRefusals_.find(boost::algorithm::to_lower_copy(email));
  return it == samlRefusals_.end() ? 0 : it->second;
}

void ServerContext::SetSingleSignOnAssertion(const std::string& email,
                                             const std::string& assertion) {
  std::lock_guard<std::mutex> lock(samlMutex_);
  samlAssertions_[boost::algorithm::to_lower_copy(email)] = assertion;
}

std::string ServerContext::SingleSignOnAssertion(const std::string& email) {
  std::lock_guard<std::mutex> lock(samlMutex_);
  const auto it = samlAssertions_.find(boost::algorithm::to_lower_copy(email));
  return it == samlAssertions_.end() ? std::string() : it->second;
}

void ServerContext::RecordRequest(RecordedRequest request) {
  std::lock_guard<std::mutex> lock(requestsMutex_);
  requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> ServerContext::Requests() {
  std::lock_guard<std::mutex> lock(requestsMutex_);
  return requests_;
}

void ServerContext::SetCannotShareReasons(const std::string& folderId, std::vector<int> codes) {
  std::lock_guard<std::mutex> lock(shareMutex_);
  // An empty list removes the entry, so the folder reads as shareable again.
  if (codes.empty()) {
    cannotShare_.erase(folderId);
  } else {
    cannotShare_[folderId] = std::move(codes);
  }
}

std::vector<int> ServerContext::CannotShareReasons(const std::string& folderId) {
  std::lock_guard<std::mutex> lock(shareMutex_);
  const auto it = cannotShare_.find(folderId);
  return it == cannotShare_.end() ? std::vector<int>() : it->second;
}

void ServerContext::WakeSleepers() {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    // Set under the mutex so that a waiter between its check and its sleep cannot miss the
    // wake-up. It is not reset here, so later waits return at once.
    stopping_ = true;
  }
  sleepCondition_.notify_all();
}

}  // namespace ZEVRef
