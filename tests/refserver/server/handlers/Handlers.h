/*
 * Declares the registration functions through which each family of routes adds its handlers to a
 * router, all working on one shared server context.
 */
#pragma once

namespace ZEVRef {

// Forward declarations are enough because the functions take references, so a caller can include
// this header without pulling in the router or the model.
class ApiRouter;
struct ServerContext;

// Each family of routes registers itself; one file per family.
void RegisterSignInRoutes(ApiRouter& router, ServerContext& context);
void RegisterWorkspaceReadRoutes(ApiRouter& router, ServerContext& context);
void RegisterItemChangeRoutes(ApiRouter& router, ServerContext& context);
void RegisterUploadRoutes(ApiRouter& router, ServerContext& context);
void RegisterTransferHostRoutes(ApiRouter& router, ServerContext& context);
void RegisterDownloadRoutes(ApiRouter& router, ServerContext& context);
void RegisterSharingRoutes(ApiRouter& router, ServerContext& context);
void RegisterAccountRoutes(ApiRouter& router, ServerContext& context);
void RegisterOptionRoutes(ApiRouter& router, ServerContext& context);
void RegisterUpdateRoutes(ApiRouter& router, ServerContext& context);
void RegisterWebPageRoutes(ApiRouter& router, ServerContext& context);
void RegisterFaultRoutes(ApiRouter& router, ServerContext& context);

}  // namespace ZEVRef
