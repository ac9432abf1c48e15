#pragma once

#include <string>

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

  // A batch: one transaction that holds the writes of several operations, each of which keeps
  // its own scoped transactions (made inside the batch they can still be rolled back alone).
  // BeginBatch answers whether a batch is open now (one already open included); a database
  // that keeps none answers false and commits as ever. CommitBatch commits it; a failed commit
  // rolls the batch back and throws. A batch begun while a scoped transaction is open is
  // refused; one committed while a scoped transaction is open ends with that transaction.
  virtual bool BeginBatch() { return false; }
  virtual void CommitBatch() {}
  // The database's write count and identity (RecordChangeStamp); false when it keeps none.
  virtual bool ReadChangeStamp(std::string& /*stamp*/) { return false; }
  // The database's file; empty when it has none.
  virtual std::wstring GetFilePath() const { return {}; }
};

}  // namespace ZEV
