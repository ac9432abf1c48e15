// The newest agent version and the update archive with its detached signature.

#include <algorithm>
#include <memory>

#include "handlers/HandlerSupport.h"
#include "handlers/Handlers.h"

namespace ZEVRef {
namespace {

// Serves the update manifest as XML and the archive and its signature as raw bytes, counting the
// requests in the context. Both handlers copy what they need out of the model inside Read and
// answer from that copy. The archive leaves through a content provider that the HTTP library calls
// again and again after the handler has returned; there a hold can pause it and a drop offset can
// cut it.
constexpr std::size_t kArchiveChunk = 16 * 1024;

void Manifest(ServerContext& context, ApiRequest&, httplib::Response& response) {
  ++context.updateManifestRequests;
  const UpdateManifest update =
      context.state.Read([](const ServerModel& model, const BlobStore&) { return model.update; });
  Tree document;
  Tree& info = document.put_child("updateInfo", Tree());
  info.put("whatsNewURL", update.whatsNewUrl);
  info.put("updateDescription", update.description);
  info.put("downloadUrl", update.downloadUrl);
  info.put("newestVersion", update.newestVersion);
  info.put("forceUpdate", update.forceUpdate ? "true" : "false");
  // Without a known size the element is left out, not sent as 0.
  if (update.downloadSize) {
    info.put("downloadSize", *update.downloadSize);
  }
  XmlAnswers::Send(response, document);
}

// The body in chunks, so that a hold can stop it part-way and a drop fault can cut it.
void SendArchive(ServerContext& context, ApiRequest& request, httplib::Response& response,
                 std::shared_ptr<const std::string> content) {
  const std::optional<std::uint64_t> dropAfter = request.dropAfterBytes;
  request.dropAfterBytes.reset();
  // The provider outlives this call: the shared pointer keeps the bytes alive, while context is
  // held by reference and must outlast the transfer.
  response.set_content_provider(
      content->size(), "application/octet-stream",
      [&context, content, dropAfter](std::size_t offset, std::size_t length,
                                     httplib::DataSink& sink) {
        // Returning false ends the transfer short of the announced length. With a drop at 20000,
        // the calls send 16384 and 3616 bytes, and the third stops here.
        if (dropAfter && offset >= *dropAfter) {
          return false;
        }
        context.WaitForUpdateArchiveRelease(offset);
        std::size_t count = std::min(length, kArchiveChunk);
        const std::uint64_t hold = context.UpdateArchiveHold();
        // Ends a chunk exactly at the hold, so the next call waits at that offset. The test also
        // keeps the unsigned subtraction from wrapping.
        if (hold > offset) {
          count = static_cast<std::size_t>(std::min<std::uint64_t>(count, hold - offset));
        }
        if (dropAfter) {
          count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *dropAfter - offset));
        }
        sink.write(content->data() + offset, count);
        return true;
      });
}

void ArchiveFile(ServerContext& context, ApiRequest& request, httplib::Response& response) {
  const UpdateArchive archive = context.state.Read(
      [](const ServerModel& model, const BlobStore&) { return model.updateArchive; });
  const std::string& name = request.Capture(0);
  if (request.http.has_header("Authorization")) {
    ++context.updateRequestsWithCredentials;
  }
  if (!archive.name.empty() && name == archive.name) {
    ++context.updateArchiveRequests;
    SendArchive(context, request, response, std::make_shared<const std::string>(archive.content));
    return;
  }
  // The empty-name test matters here too: without an archive, a request for ".sig" would otherwise
  // match.
  if (!archive.name.empty() && name == archive.name + ".sig") {
    ++context.updateSignatureRequests;
    // A missing signature is counted as a request and then falls through to the 404.
    if (archive.signature) {
      response.set_content(*archive.signature, "application/octet-stream");
      return;
    }
  }
  throw ApiError(404, ErrorCodes::kNotFound, "no such update file");
}

}  // namespace

void RegisterUpdateRoutes(ApiRouter& router, ServerContext& context) {
  using namespace std::placeholders;
  router.Api("GET", "/system/updates", Access::kNone,
             std::bind(Manifest, std::ref(context), _1, _2));
  router.Plain("GET", "/updates/([^/]+)", Access::kPublic,
               std::bind(ArchiveFile, std::ref(context), _1, _2));
}

}  // namespace ZEVRef
