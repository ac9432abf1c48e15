#pragma once

#include <boost/function.hpp>

namespace ZEV {

// What happens, besides the failed send, when filling a request's headers
// ends in AuthenticationLoopingException: the agent installs a handler that
// resets the synchronisation thread's retry interval (the layers that own it
// sit above this one). Any thread may call both; the handler runs on the
// request's worker thread and must not throw.
void SetAuthenticationLoopingHandler(boost::function<void()> handler);
void NotifyAuthenticationLooping();

}  // namespace ZEV
