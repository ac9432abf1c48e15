/*
 * Runs the option thread's loop, with an AutoPool that lives until the loop ends.
 */
#include "foundation/options/OptionManagementExecutor.h"

#include "foundation/AutoPool.h"
#include "foundation/options/OptionManagement.h"

namespace ZEV {

void OptionManagementExecutor::operator()() const {
  AutoPool pool;
  management_->ExecuteThread();
}

}  // namespace ZEV
