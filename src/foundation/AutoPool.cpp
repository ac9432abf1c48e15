#include "foundation/AutoPool.h"

// Defined out of line so that a pool object at a call site is never reported
// as an unused variable.

namespace ZEV {

AutoPool::AutoPool() {}

AutoPool::~AutoPool() {}

void AutoPool::drain() {}

StackAutoPool::StackAutoPool() {}

StackAutoPool::~StackAutoPool() {}

}  // namespace ZEV
