#pragma once

// Autorelease pools. The platform objects they exist to release do not exist
// on Linux, so both classes are empty; they keep the call sites (every thread
// body makes an AutoPool first thing, engine steps open a StackAutoPool) and
// their scope rules: an AutoPool gives its thread a pool that outlives the
// object, a StackAutoPool's pool ends with its scope.

namespace ZEV {

class AutoPool {
 public:
  AutoPool();
  ~AutoPool();
  // Empties the thread's pool and starts a new one; nothing on the main thread.
  void drain();
};

class StackAutoPool {
 public:
  StackAutoPool();
  ~StackAutoPool();
  StackAutoPool(const StackAutoPool&) = delete;
  StackAutoPool& operator=(const StackAutoPool&) = delete;
};

}  // namespace ZEV
