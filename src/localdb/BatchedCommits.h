#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "foundation/IBeforeWait.h"
#include "foundation/ThreadWaitNotice.h"
#include "localdb/ITransactionalDatabase.h"

namespace ZEV {

// Commits the records of several consecutive operations of one thread together, one batch per
// database (ITransactionalDatabase::BeginBatch), instead of one commit or more per operation
// and database: each commit costs locks and log writes, which make up much of a small file's
// transfer.
//
// A batch never stays open while its thread waits: the object is its thread's IBeforeWait while
// it lives, and commits when told of a wait (a server call, a transfer made ahead, a pause).
// It also commits after a number of operations or once its batch is old (kMaxOperations and
// kMaxAge unless given), so that writers on other
// connections are never held off for long, on Commit and when it goes (also while an exception
// passes: the operations it holds were each done and recorded in turn, as they would have been
// committed one by one). A killed process loses only the batch it had open: records, whose loss
// the next pass makes good by pairing what it finds on both sides, never bytes.
//
// Thread contract: made, used and dropped on one thread, the thread that uses the databases;
// the databases must outlive it.
class BatchedCommits : public IBeforeWait {
 public:
  static constexpr std::size_t kMaxOperations = 64;
  static constexpr std::chrono::milliseconds kMaxAge{250};

  explicit BatchedCommits(std::vector<ITransactionalDatabase*> databases,
                          std::size_t maxOperations = kMaxOperations,
                          std::chrono::steady_clock::duration maxAge = kMaxAge);
  ~BatchedCommits() override;
  BatchedCommits(const BatchedCommits&) = delete;
  BatchedCommits& operator=(const BatchedCommits&) = delete;

  // Before an operation whose records may join the batch: begins the batch where none is open.
  // A database that cannot begin one (a transaction of its own open, another connection
  // holding the write lock past the busy wait) commits as ever.
  void BeforeOperation();
  // After the operation: commits once the batch holds enough of them or has grown old.
  void AfterOperation();
  // Commits every open batch; a failure is thrown after the others were committed.
  void Commit();
  void BeforeWait() noexcept override;

 private:
  // Commit without throwing; failures are logged.
  void CommitQuietly() noexcept;

  std::vector<ITransactionalDatabase*> databases_;
  std::size_t maxOperations_;
  std::chrono::steady_clock::duration maxAge_;
  std::vector<ITransactionalDatabase*> open_;
  std::size_t operations_ = 0;
  std::chrono::steady_clock::time_point begun_;
  ThreadWaitNotice notice_;
};

}  // namespace ZEV
