#pragma once

#include <cstddef>
#include <functional>

namespace ZEV {

// Runs work(0) .. work(count - 1), each once, on up to `workers` threads at a time: the calling
// thread and at most workers - 1 threads made for the call and ended before it returns. With
// one worker (or one item, or none) everything runs on the calling thread, in order.
//
// The items are taken in ascending order. Once one throws, no item not yet started is started;
// the call waits for those running and rethrows the exception of the lowest index that threw.
// The calling thread announces its wait (ThreadWaitNotice) before it waits for the others.
void ParallelEach(std::size_t count, std::size_t workers,
                  const std::function<void(std::size_t)>& work);

}  // namespace ZEV
