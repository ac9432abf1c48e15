/*
 * Groups the commits of several databases so that many operations share one commit per database.
 * BeforeOperation opens a batch when none is open, and AfterOperation counts and commits once the
 * batch is full or old enough, so the two must enclose each operation. BeforeWait and the
 * destructor commit what is left and log a failure, while AfterOperation and a direct Commit throw
 * it.
 */
#include "localdb/BatchedCommits.h"

#include <exception>
#include <utility>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

constexpr std::size_t BatchedCommits::kMaxOperations;
constexpr std::chrono::milliseconds BatchedCommits::kMaxAge;

// The databases are not owned and must outlive this object, whose destructor still commits through
// them.
BatchedCommits::BatchedCommits(std::vector<ITransactionalDatabase*> databases,
                               std::size_t maxOperations,
                               std::chrono::steady_clock::duration maxAge)
    : databases_(std::move(databases)),
      maxOperations_(maxOperations),
      maxAge_(maxAge),
      notice_(this) {}

BatchedCommits::~BatchedCommits() { CommitQuietly(); }

void BatchedCommits::BeforeOperation() {
  if (!open_.empty()) {
    return;
  }
  for (ITransactionalDatabase* database : databases_) {
    try {
      if (database != nullptr && database->BeginBatch()) {
        // A database that declines or fails to begin stays out of open_ and gets no CommitBatch.
        open_.push_back(database);
      }
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kDatabase,
                   L"Could not begin a batch of commits; committing one by one: " << e);
    }
  }
  operations_ = 0;
  begun_ = std::chrono::steady_clock::now();
}

void BatchedCommits::AfterOperation() {
  if (open_.empty()) {
    return;
  }
  ++operations_;
  // Age is tested only after an operation, so a batch without further ones stays open until
  // BeforeWait, Commit or destruction. With maxOperations_ at 3, the third operation commits and
  // the next BeforeOperation begins anew.
  if (operations_ >= maxOperations_ || std::chrono::steady_clock::now() - begun_ >= maxAge_) {
    Commit();
  }
}

void BatchedCommits::Commit() {
  std::exception_ptr failure;
  // Emptied first: a batch whose commit failed was rolled back and is not open any more.
  const std::vector<ITransactionalDatabase*> open = std::move(open_);
  open_.clear();
  for (ITransactionalDatabase* database : open) {
    try {
      database->CommitBatch();
    } catch (...) {
      // The remaining databases are still committed; the first failure is rethrown after the loop.
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void BatchedCommits::BeforeWait() noexcept { CommitQuietly(); }

void BatchedCommits::CommitQuietly() noexcept {
  try {
    Commit();
  } catch (const std::exception& e) {
    // Only records are lost, as when the process is killed: the next pass pairs both sides
    // again by their content.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"A batch of commits failed: " << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"A batch of commits failed");
  }
}

}  // namespace ZEV
