#pragma once

#include "http/ApiRouter.h"

namespace ZEVRef {

// PUT on a file with an upload batch ("externalId"): commits the uploaded bytes as the file's new
// content, or, when the file changed since "previousRevision", as a new file beside it.
void FinalizeFileUpdate(ServerContext& context, ApiRequest& request, httplib::Response& response);

}  // namespace ZEVRef
