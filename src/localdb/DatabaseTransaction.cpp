/*
 * Ties a database transaction to a scope, with began_ recording whether this object started the
 * open one. Construction begins at once, and Commit, Abort and the destructor do nothing while
 * began_ is false, which is how an object made inside another's transaction stays out of its way.
 */
#include "localdb/DatabaseTransaction.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

DatabaseTransaction::DatabaseTransaction(ITransactionalDatabase* database) : database_(database) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
               L"DatabaseTransaction::DatabaseTransaction()");
  Begin();
}

DatabaseTransaction::~DatabaseTransaction() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase,
               L"DatabaseTransaction::~DatabaseTransaction()");
  if (!began_) {
    return;
  }
  // A destructor may run while an exception unwinds; a failure here must not
  // end the program.
  try {
    Abort();
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase,
                 L"DatabaseTransaction could not roll back: " << e);
  }
}

void DatabaseTransaction::Begin() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"DatabaseTransaction::Begin()");
  if (database_->IsInTransaction()) {
    return;
  }
  database_->BeginTransaction();
  began_ = true;
}

void DatabaseTransaction::Commit() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"DatabaseTransaction::Commit()");
  if (!began_) {
    return;
  }
  // began_ is cleared only once the commit has returned. If it throws, the flag still stands and
  // the destructor rolls the transaction back.
  database_->CommitTransaction();
  began_ = false;
}

void DatabaseTransaction::Abort() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kDatabase, L"DatabaseTransaction::Abort()");
  if (!began_) {
    return;
  }
  database_->AbortTransaction();
  began_ = false;
}

}  // namespace ZEV
