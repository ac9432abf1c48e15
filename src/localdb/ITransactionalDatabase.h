#pragma once

namespace ZEV {

// The transaction operations every database object offers. One object owns
// one SQLite connection and is used by one thread at a time.
class ITransactionalDatabase {
 public:
  ITransactionalDatabase() = default;
  virtual ~ITransactionalDatabase() = default;
  ITransactionalDatabase(const ITransactionalDatabase&) = delete;
  ITransactionalDatabase& operator=(const ITransactionalDatabase&) = delete;

  virtual bool IsInTransaction() = 0;
  virtual void BeginTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void AbortTransaction() = 0;
};

}  // namespace ZEV
