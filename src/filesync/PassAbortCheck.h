#pragma once

#include "foundation/IAbortOperationCheck.h"

namespace ZEV {

// The abort test of both synchronisation delegates: throws
// OperationAbortedException when the pass's own check (may be null) answers
// true or, only when it does not, when the application-wide request to abort
// all operations is set. Reaching the application manager throws
// ApplicationException when none is installed. Any thread may call it; the
// checks it reads are atomic.
void CheckPassAborted(IAbortOperationCheck* passCheck);

}  // namespace ZEV
