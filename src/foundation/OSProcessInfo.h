#pragma once

namespace ZEV {

// The numbers shown in each log line: the process ID and the kernel's ID of
// the calling thread (the one that ps -L and /proc/<pid>/task show).
unsigned int OSGetCurrentProcessId();
unsigned int OSGetCurrentThreadId();

}  // namespace ZEV
