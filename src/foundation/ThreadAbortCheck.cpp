#include "foundation/ThreadAbortCheck.h"

#include <utility>

namespace ZEV {

namespace {

thread_local boost::shared_ptr<IAbortOperationCheck> t_current;

}  // namespace

ThreadAbortCheck::ThreadAbortCheck(boost::shared_ptr<IAbortOperationCheck> check)
    : previous_(std::move(t_current)) {
  t_current = std::move(check);
}

ThreadAbortCheck::~ThreadAbortCheck() { t_current = std::move(previous_); }

boost::shared_ptr<IAbortOperationCheck> ThreadAbortCheck::Current() { return t_current; }

bool ThreadAbortCheck::CurrentIsAborted() { return t_current && t_current->IsAborted(); }

}  // namespace ZEV
