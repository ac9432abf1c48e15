#pragma once

#include "localdb/ITransactionalDatabase.h"

namespace ZEV {

// Scoped transaction on one database object. Transactions do not nest: made
// while the database already records a transaction, the object is a
// bystander whose Commit writes nothing and whose destruction rolls nothing
// back; only the outermost one commits or rolls back. Leaving the scope
// without Commit rolls back what this object began. The database must outlive
// it; same thread as the database.
class DatabaseTransaction {
 public:
  explicit DatabaseTransaction(ITransactionalDatabase* database);
  ~DatabaseTransaction();
  DatabaseTransaction(const DatabaseTransaction&) = delete;
  DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

  // Begins again after a Commit, for long loops that commit in slices.
  void Begin();
  void Commit();
  void Abort();

 private:
  ITransactionalDatabase* database_;
  bool began_ = false;
};

}  // namespace ZEV
